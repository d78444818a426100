// The program of the web page: the sinus bobs editor on the emulated PC in a
// browser. The page (index.html) passes the value of its address's
// ?values= as the one argument, when there is one.
//
// The run follows the desktop program's: the editor's global objects are
// built before this main; main checks the values, builds the machine and the
// front end in the run's holder (host/run/run.h) and hands over to the run
// time. At the end the page shows the values line, with a link that starts
// the editor again from those values.
#include <emscripten.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "MORLEVAN/MORLEVAN.h"
#include "host/core/editor_watch.h"
#include "host/core/exit_codes.h"
#include "host/core/output_names.h"
#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "host/core/surprise.h"
#include "host/export/column_mask.h"
#include "host/run/run.h"
#include "host/web/web_front_end.h"

namespace {

// Priority 101 is the first of the program's own: built before, and destroyed
// after, the editor's global objects.
__attribute__((init_priority(101))) host::Run g_run;

}  // namespace

// clang-format off

// Refused start values: the page's message line, as text, never as markup, and a link
// to start from the defaults.
EM_JS(void, web_show_refused, (const char* text),
      { MorlevanPage.refused(UTF8ToString(text)); });

// Whether the page opens as the effect alone (its address's view=effect).
EM_JS(int, web_presenting, (), { return MorlevanPage.presenting() ? 1 : 0; });

// "values: a,b,..." and a link that starts the page again from them.
EM_JS(void, web_show_values, (const char* values),
      { MorlevanPage.showValuesLine(UTF8ToString(values)); });

// The address's ?seed=, for repeatable surprises, into `out` (`size` bytes, cut short there);
// its length in bytes, or -1 when there is none.
EM_JS(int, web_seed_text, (char* out, int size), {
  var seed = new URLSearchParams(location.search).get("seed");
  if (seed === null) return -1;
  stringToUTF8(seed, out, size);
  return lengthBytesUTF8(seed);
});

// clang-format on

namespace {

// After the system's exit routine, as the desktop program prints it.
void show_values_line() {
  if (pc::Machine::exit_code() != 0) return;
  web_show_values(host::format_values(iBobs_Values).c_str());
}

}  // namespace

namespace {

host::WebFrontEnd* g_page = nullptr;

}  // namespace

// For the page and its test: frames the emulated display has finished, and of those the
// frames scanned to be drawn.
extern "C" EMSCRIPTEN_KEEPALIVE double morlevan_frames_finished() {
  return g_run.machine() ? static_cast<double>(g_run.machine()->frames_finished()) : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE double morlevan_frames_scanned() {
  return g_page ? static_cast<double>(g_page->frames_scanned()) : 0;
}

// The page's controls (host/web/web_page.js): what the window's keys, clicks and wheel do.
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_pick(int x, int y) {
  if (g_page) g_page->pick(x, y);
}
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_select(int entry) {
  if (g_page) g_page->select(entry);
}
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_change(int steps) {
  if (g_page) g_page->change(steps);
}
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_move_selection(int by) {
  if (g_page) g_page->move_selection(by);
}
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_escape() {
  if (g_page) g_page->tap(pc::PcKey::kEscape);
}
// The button of command `index` of the table (host/aids/commands.h).
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_command(int index) {
  if (g_page) g_page->run_command(index);
}
// Button `index` of the list of command `command` (the gallery's effects).
extern "C" EMSCRIPTEN_KEEPALIVE void morlevan_choose(int command, int index) {
  if (g_page) g_page->run_choice(command, index);
}
// The name of the page's recording `number` (the page records the canvas itself), named as
// the window names its files; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* morlevan_recording_name(int number) {
  static std::string name;
  name = host::numbered_name(host::kVideoRecordingName, number);
  return name.c_str();
}

int main(int argc, char** argv) {
  if (argc > 1) {
    host::ParameterValues values{};
    std::string error;
    // Refused values leave the editor's own start values: the page runs them meanwhile.
    if (host::parse_values(argv[1], values, error)) {
      for (int i = 0; i < host::kParameterCount; ++i) iBobs_Values[i] = values[i];
    } else {
      web_show_refused(("?values=: " + error).c_str());
    }
  }

  // The surprise draws: ?seed= makes them repeat, for tests; else, and for a refused seed,
  // a seed of this load.
  std::uint64_t seed = host::SurpriseDraws::random_seed();
  std::array<char, 32> text{};
  if (const int length = web_seed_text(text.data(), static_cast<int>(text.size())); length >= 0) {
    const std::string given = text.data();
    std::uint64_t asked = 0;
    const auto [end, fault] = std::from_chars(given.data(), given.data() + given.size(), asked);
    if (given.empty() || static_cast<std::size_t>(length) != given.size() || fault != std::errc() ||
        end != given.data() + given.size())
      web_show_refused(
          ("?seed=: '" + given + "' is not a whole number from 0 to 18446744073709551615").c_str());
    else
      seed = asked;
  }

  host::WebFrontEnd::Settings page;
  page.seed = seed;
  // The gallery the page fetched into /presets (host/web/web_index.html).
  std::string error;
  if (std::optional<host::PresetList> list = host::read_presets("/presets", error)) {
    page.presets = std::move(list->presets);
    for (const host::PresetProblem& problem : list->problems) std::puts(problem.message.c_str());
  }
  page.editor = [watch = host::EditorWatch()]() mutable { return watch.now(); };
  page.column_cells = [] { return host::column_cells(Font); };
  page.column_hidden = web_presenting();
  auto front_end = std::make_unique<host::WebFrontEnd>(std::move(page));
  g_page = front_end.get();
  g_run.set_front_end(std::move(front_end));
  g_run.build_machine();
  std::atexit(show_values_line);
  g_run.start(morlevan::main);
}
