#include "host/run/options.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "host/run/quoted_text.h"

namespace host {

namespace {

bool parse_unsigned(const std::string& text, std::uint64_t& value) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Entries at or after the last frame come too late: said once, naming the
// first of them and how many there are.
std::vector<std::string> notices_for(const Options& o, const std::vector<ScriptEntry>& entries) {
  if (!o.last_frame) return {};
  const ScriptEntry* first_late = nullptr;
  std::size_t late = 0;
  for (const ScriptEntry& e : entries) {
    if (e.frame < *o.last_frame) continue;
    if (first_late == nullptr) first_late = &e;
    ++late;
  }
  if (late == 0) return {};
  const std::string last = std::to_string(*o.last_frame);
  if (late == 1)
    return {"warning: --keys entry '" + first_late->text + "' is too late for the last frame (" +
            last + "): the run ends before the program reads it"};
  return {"warning: " + std::to_string(late) + " --keys entries, the first '" + first_late->text +
          "', are too late for the last frame (" + last +
          "): the run ends before the program reads them"};
}

// The start values come from one place only; --resume reads what --no-config leaves alone.
std::string conflicts_of(const Options& o) {
  const char* start = o.values ? "--values" : !o.load_path.empty() ? "--load" : nullptr;
  if (o.values && !o.load_path.empty())
    return "--values and --load both give the start values; give one of them";
  if (o.resume && start)
    return std::string("--resume and ") + start + " both give the start values; give one of them";
  if (o.keep_values && o.no_config)
    return "--keep-values keeps the values that --no-config leaves alone; give one of them";
  if (o.resume && o.no_config)
    return "--resume reads the values that --no-config neither reads nor keeps; give one of them";
  return "";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions result;
  Options& o = result.options;
  std::string keys_text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto fail = [&](const std::string& why) {
      result.error = why;
      return result;
    };
    // The option's argument, inline (--frames=5) or the next word (--frames 5).
    auto value = [&](std::string& out) {
      if (inline_value) {
        out = *inline_value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto flag = [&]() { return !inline_value; };

    std::string text;
    if (name == "--help" || name == "-h") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.action = Action::kHelp;
    } else if (name == "--version") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.action = Action::kVersion;
    } else if (name == "--list-keys") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.action = Action::kListKeys;
    } else if (name == "--headless") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.headless = true;
    } else if (name == "--fullscreen") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.fullscreen = true;
    } else if (name == "--no-aspect") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.keep_aspect = false;
    } else if (name == "--frames") {
      std::uint64_t n = 0;
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      if (!value(text)) return fail("--frames needs a frame number");
      if (FrameNumberError bad = parse_frame_number(text, kMax, n); bad != FrameNumberError::kNone)
        return fail("--frames: '" + quoted_text(text) + "' is " +
                    (bad == FrameNumberError::kTooLarge ? frame_number_problem(bad, kMax)
                                                        : "not a frame number"));
      o.last_frame = n;
    } else if (name == "--keys") {
      if (!value(text)) return fail("--keys needs a key script");
      keys_text += text;
      keys_text += ' ';
    } else if (name == "--dump-frames") {
      if (!value(text) || text.empty()) return fail("--dump-frames needs a folder");
      o.dump_dir = text;
    } else if (name == "--gif") {
      if (!value(text) || text.empty()) return fail("--gif needs a file name");
      o.gif_path = text;
    } else if (name == "--values") {
      if (!value(text)) return fail("--values needs 13 comma-separated values");
      ParameterValues values{};
      std::string error;
      if (!parse_values(text, values, error)) return fail("--values: " + error);
      o.values = values;
    } else if (name == "--load") {
      if (!value(text) || text.empty()) return fail("--load needs a values file");
      o.load_path = text;
    } else if (name == "--save") {
      if (!value(text) || text.empty()) return fail("--save needs a file name");
      o.save_path = text;
    } else if (name == "--resume") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.resume = true;
    } else if (name == "--keep-values") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.keep_values = true;
    } else if (name == "--no-config") {
      if (!flag()) return fail("option '" + name + "' takes no value");
      o.no_config = true;
    } else if (name == "--scale") {
      std::uint64_t n = 0;
      if (!value(text)) return fail("--scale needs a number");
      if (!parse_unsigned(text, n) || n < 1 || n > kMaxScale)
        return fail("--scale: '" + text + "' is not a whole number from 1 to " +
                    std::to_string(kMaxScale));
      o.scale = static_cast<int>(n);
    } else {
      return fail("unknown option '" + args[i] + "'");
    }
  }
  if (std::string why = conflicts_of(o); !why.empty()) return {Options{}, why, {}};
  KeyScript script = parse_key_script(keys_text);
  if (!script.error.empty()) return {Options{}, "--keys: " + script.error, {}};
  o.keys = std::move(script.events);
  if (o.action == Action::kRun) result.notices = notices_for(o, script.entries);
  return result;
}

std::string usage_text() {
  return R"(Usage: morlevan [options]

The sinus bobs editor. Up and Down select one of the 13 parameters, Left and
Right change it by 1; Escape ends the editing, a second Escape the program.

Options:
  --headless          no window and no sleeping: run as fast as possible; it
                      ends with --frames, a second Escape, or when interrupted
  --frames N          end the run after frame N (frame 0 is the first shown)
  --keys SCRIPT       keys in virtual time, a whitespace-separated list of
                      FRAME:KEY (a tap: down at the start of FRAME, up at the
                      start of FRAME+2), FRAME:KEY:down and FRAME:KEY:up; a key
                      pressed again while still down is released first, so
                      every press counts; the program reads a key once the
                      picture of its frame is shown, so with --frames N an
                      entry at frame N or later is too late (a warning says so)
  --list-keys         print the key names the script understands
  --dump-frames DIR   write the picture of every frame as DIR/NNNNNN.png; DIR
                      is created if needed and must not hold frames already
  --gif FILE          record the run as an animated GIF; FILE is replaced only
                      when the run ends well, and stays as it was otherwise
  --values LIST       13 comma-separated start values, in the order of the
                      column; the line "values: ..." printed at the end can
                      be given as it is
  --load FILE         the start values from FILE, a values file as --save and
                      F2 write it (a "values: ..." line, comments with '#')
  --save FILE         write the values to FILE at the end of the run
  --resume            start from the values of the last run that ended well,
                      kept in $XDG_STATE_HOME/morlevan/last-values
  --keep-values       keep the values for --resume also from a run without a
                      window (a run in a window keeps them always)
  --no-config         neither read nor write the window's settings
                      ($XDG_CONFIG_HOME/morlevan/window.conf) nor the last
                      values
  --scale N           window size as a multiple of 320x240 (default: the size
                      the window had last time, or the largest that fits)
  --fullscreen        start in fullscreen (Alt+Enter toggles it)
  --no-aspect         square pixels instead of the VGA monitor's 4:3
  --help              this text
  --version           the program's version

Once the editor has started, every end prints the line "values: ..." on the
standard output, whatever the exit code: 0 for a run that ended well, 1 for
a failure (a message says what failed), 2 for a run that could not start.

In the window: F1 shows the names of the numbers and the keys, F2 saves the
values as morlevan-values-NNNN.txt, Ctrl+F5 a screenshot as morlevan-NNNN.png,
Ctrl+Alt+F5 (or Ctrl+Shift+F5) starts and stops recording morlevan-NNNN.gif,
Pause pauses (then '.' or F11 shows one more frame), Shift+Right and
Shift+Left change the selected number by 10, a click on the column selects a
number and the wheel changes it.
)";
}

}  // namespace host
