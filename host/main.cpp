// The program `morlevan`: the sinus bobs editor on the emulated PC, in a
// window or headless.
//
// The run follows a DOS program's: C++ has built the editor's global objects
// before this main; main reads the command line, builds the machine and the
// front end, and hands over to the run time, which runs the system's start-up,
// the editor and the exit sequence (the system's exit routine, the editor's
// global destructors) and ends the process. The machine and the front end live
// in a holder built before every other global, so they close last.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MORLEVAN/MORLEVAN.h"
#include "host/headless_front_end.h"
#include "host/key_names.h"
#include "host/options.h"
#include "host/parameters.h"
#include "host/run_control.h"
#include "host/run_time.h"
#include "host/sdl_front_end.h"
#include "host/stop_signals.h"
#include "lib/STD.h"
#include "platform/machine.h"

#ifndef MORLEVAN_VERSION
#define MORLEVAN_VERSION "unknown"
#endif

namespace {

// Exit code of a refused command line or of a window that cannot be opened.
constexpr int kUsageExitCode = 2;

struct Run {
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<host::RunControl> control;
  std::unique_ptr<pc::FrontEnd> front_end;

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // After the editor's global destructors: the GIF is finished, the window closed.
  ~Run() {
    if (control) control->finish();
    front_end.reset();
    control.reset();
    machine.reset();
  }
};

// Priority 101 is the first of the program's own: built before, and destroyed
// after, the editor's global objects.
__attribute__((init_priority(101))) Run g_run;

// After the system's exit routine: the values, so that --values can take them back.
void print_values_line() {
  if (pc::Machine::exit_code() != 0) return;
  std::printf("values: %s\n", host::format_values(iBobs_Values).c_str());
  std::fflush(stdout);
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "morlevan: %s\nTry 'morlevan --help' for the options.\n", why.c_str());
  return kUsageExitCode;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker, allocations that the window's system libraries drop
// and the program cannot free; both libraries stay loaded to the end, so the
// reports name them:
//  - libdbus: SDL asks for a session bus (input methods, the screensaver);
//    with no bus address set, libdbus tries to start one for the X display,
//    and when that fails it drops the buffer it read the attempt's answer into;
//  - libX11: SDL 2.26 frees the window title's UTF-8 property only when Xlib
//    has converted every character; in the C locale the title's dash is not,
//    and the text that Xlib allocated is dropped (Xlib has no frame pointers,
//    so the report shows no function to name).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n";
}
#endif

int main(int argc, char** argv) {
  auto started = std::chrono::steady_clock::now();
  host::ParsedOptions parsed = host::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) return refuse(parsed.error);
  host::Options& options = parsed.options;

  switch (options.action) {
    case host::Action::kHelp:
      std::fputs(host::usage_text().c_str(), stdout);
      return 0;
    case host::Action::kVersion:
      std::printf("morlevan %s\n", MORLEVAN_VERSION);
      return 0;
    case host::Action::kListKeys:
      for (const host::KeyName& k : host::key_names())
        std::printf("%.*s\n", static_cast<int>(k.name.size()), k.name.data());
      return 0;
    case host::Action::kRun:
      break;
  }

  if (options.values)
    for (int i = 0; i < host::kParameterCount; ++i) iBobs_Values[i] = (*options.values)[i];

  host::RunControl::Settings control;
  control.keys = options.keys;
  control.last_frame = options.last_frame;
  control.dump_dir = options.dump_dir;
  if (!options.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.dump_dir, ec);
    if (ec || !std::filesystem::is_directory(options.dump_dir, ec))
      return refuse("--dump-frames: cannot create the folder " + options.dump_dir);
  }
  if (!options.gif_path.empty()) {
    std::string error;
    control.gif = host::GifWriter::create(options.gif_path, error);
    if (!control.gif) return refuse("--gif: " + error);
  }
  g_run.control = std::make_unique<host::RunControl>(std::move(control));

  if (options.headless) {
    g_run.front_end = std::make_unique<host::HeadlessFrontEnd>(*g_run.control);
  } else {
    host::SdlFrontEnd::Settings window;
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    window.keep_aspect = options.keep_aspect;
    // The editor's frame loop waits for every retrace and clears the retrace count; two
    // retraces counted at a frame's end, after an Escape, mean that the loop has ended and the
    // closing screen is up. It stays up to the end (the count itself wraps at 256).
    window.title = [closing = false]() mutable {
      closing = closing || (blEscape_Pressed && bRetrace_Count >= 2);
      return host::title_for(bCur_Var, iBobs_Values, closing);
    };
    window.started = started;
    std::string error;
    std::unique_ptr<host::SdlFrontEnd> sdl = host::SdlFrontEnd::open(window, *g_run.control, error);
    if (!sdl) {
      std::fprintf(stderr, "morlevan: %s; use --headless to run without a window\n", error.c_str());
      return kUsageExitCode;
    }
    g_run.front_end = std::move(sdl);
  }

  g_run.machine = std::make_unique<pc::Machine>();
  g_run.machine->make_current();
  g_run.machine->attach_front_end(g_run.front_end.get());
  // A frame dump that could not be written ends the run as a failure.
  g_run.machine->set_stop_handler(
      [] { pc::Machine::current().exit_process(g_run.control->output_failed() ? 1 : 0); });
  host::install_stop_signals();
  std::atexit(print_values_line);
  host::run_program(morlevan::main);
}
