/*
 * Turns the words of the command line into checked options, and writes the help from the same
 * table. parse_options hands the words to read_option, which finds the table entry and calls its
 * reader; the readers fill one Reading, where key scripts pile up as text. After the last word the
 * start values are checked for clashes, the key script is parsed, and the recording options are
 * checked last, since that check needs the parsed keys. The first problem ends the work with its
 * message in `error`. Lookup, help and option_names walk one table, so an entry added there
 * reaches all three.
 */
#include "host/run/options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "host/aids/help_text.h"
#include "host/core/shown_text.h"

namespace host {

namespace {

// Digits only, so a sign, a space or an empty text is refused, while leading zeros pass ("007" is
// 7). One past the 64-bit maximum, 18446744073709551616, passes the digit test but makes
// from_chars report out of range, and `value` then keeps what it held.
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
  // Without --frames there is no last frame to be late for. --frames 0 is a given value, and makes
  // an entry at any frame late.
  if (!o.last_frame) return {};
  const ScriptEntry* first_late = nullptr;
  std::size_t late = 0;
  for (const ScriptEntry& e : entries) {
    // The last frame itself counts as late: with --frames 10, entries at 9, 10 and 12 give two
    // late ones, and the one at 10 is named if they stand in that order.
    if (e.frame < *o.last_frame) continue;
    // First in the order of `entries`, which need not be the lowest frame. The pointer leads into
    // the caller's vector, which outlives this call.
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

// What --loop, --from and --export-path take from the other options. False with the clash in
// `error`.
bool check_export_conflicts(const Options& o, std::string& error) {
  // An empty name stands for an option not given. That holds because the table refuses empty
  // values for the file and folder options.
  const bool records = !o.gif_path.empty() || !o.dump_dir.empty();
  // The first option set, in this order, is the one the --export-path message names; the user
  // meets the others one at a time. `--from 0` equals the default, so it passes as not given.
  const char* run_option = !o.gif_path.empty()    ? "--gif"
                           : !o.dump_dir.empty()  ? "--dump-frames"
                           : o.last_frame         ? "--frames"
                           : !o.keys.empty()      ? "--keys"
                           : o.loop               ? "--loop"
                           : o.from != 0          ? "--from"
                           : o.effect_only        ? "--effect-only"
                           : !o.save_path.empty() ? "--save"
                                                  : nullptr;
  // The order of the tests decides which message a command line with several clashes gets. Past
  // this one, an export path can only be present with none of the options above, so the remaining
  // tests let it through. The last test needs no look at `records`: a start frame above the last
  // frame is not 0, so a run without recording was already refused. An equal start passes: --from
  // 9 --frames 9 leaves one frame to record, --from 10 --frames 9 none.
  if (!o.export_path.empty() && run_option)
    error = std::string("--export-path writes the path and ends without a run; leave out ") +
            run_option;
  else if (o.loop && !records)
    error = "--loop needs --gif or --dump-frames: it says how long they record";
  else if (o.loop && o.last_frame)
    error = "--loop ends the run after one period of the motion; leave out --frames";
  else if (o.loop && !o.keys.empty())
    error =
        "--loop records the motion of the start values, which --keys could change; leave "
        "out --keys";
  else if (o.from != 0 && !records)
    error =
        "--from starts the frame dumps and the GIF, and neither --dump-frames nor --gif is "
        "given";
  else if (o.effect_only && o.headless && !records)
    error =
        "--effect-only hides the editor's column from the frame dumps and the GIF, and a "
        "headless run without --dump-frames or --gif makes neither";
  else if (o.last_frame && o.from > *o.last_frame)
    error = "--from " + std::to_string(o.from) + " is after the last frame (--frames " +
            std::to_string(*o.last_frame) + "): nothing would be recorded";
  else
    return true;
  return false;
}

// The start values come from one place only; --resume reads what --no-config
// leaves alone. False with the clash in `error`.
bool check_conflicts(const Options& o, std::string& error) {
  // With both --values and --load given this holds --values, so a clash with --preset or --resume
  // names that one, and the --values and --load clash has its own test below.
  const char* start = o.values ? "--values" : !o.load_path.empty() ? "--load" : nullptr;
  if (!o.preset.empty() && (start || o.resume))
    error = std::string("--preset and ") + (start ? start : "--resume") +
            " both give the start values; give one of them";
  else if (o.values && !o.load_path.empty())
    error = "--values and --load both give the start values; give one of them";
  else if (o.resume && start)
    error = std::string("--resume and ") + start + " both give the start values; give one of them";
  else if (o.keep_values && o.no_config)
    error = "--keep-values keeps the values that --no-config leaves alone; give one of them";
  else if (o.resume && o.no_config)
    error = "--resume reads the values that --no-config neither reads nor keeps; give one of them";
  else
    return true;
  return false;
}

// The command line as it is read: the options, and the key script of every
// --keys so far.
struct Reading {
  // Filled by the readers while the words are read. `options.keys` stays empty until parse_options
  // has parsed `keys_text`, so a check that looks at the keys must come after that.
  Options options;
  std::string keys_text;
};

// A frame number of `option`; false with the reason in `error`.
bool read_frame_number(const char* option, const std::string& text, std::uint64_t& n,
                       std::string& error) {
  // The whole 64-bit range is allowed here, as the end of the run may not have been read yet:
  // --from can stand before --frames. How the two compare is left to check_export_conflicts.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (FrameNumberError bad = parse_frame_number(text, kMax, n); bad != FrameNumberError::kNone) {
    error = std::string(option) + ": '" + quoted_text(text) + "' is " +
            (bad == FrameNumberError::kTooLarge ? frame_number_problem(bad, kMax)
                                                : "not a frame number");
    return false;
  }
  return true;
}

bool take_frames(const std::string& text, Reading& r, std::string& error) {
  // A local number first, so that `last_frame` becomes a given value only when the text was good.
  std::uint64_t n = 0;
  if (!read_frame_number("--frames", text, n, error)) return false;
  r.options.last_frame = n;
  return true;
}

bool take_from(const std::string& text, Reading& r, std::string& error) {
  // Written straight into the options: a failure makes parse_options drop the whole Reading, so a
  // half-read value reaches nobody.
  return read_frame_number("--from", text, r.options.from, error);
}

bool take_seed(const std::string& text, Reading& r, std::string& error) {
  std::uint64_t seed = 0;
  if (!parse_unsigned(text, seed)) {
    error = "--seed: '" + quoted_text(text) + "' is not a whole number from 0 to " +
            std::to_string(std::numeric_limits<std::uint64_t>::max());
    return false;
  }
  r.options.seed = seed;
  return true;
}

bool take_values(const std::string& text, Reading& r, std::string& error) {
  ParameterValues values{};
  if (!parse_values(text, values, error)) {
    // parse_values has put its reason in `error`; the option's name goes in front, so that the
    // message says where the bad list came from.
    error = "--values: " + error;
    return false;
  }
  r.options.values = values;
  return true;
}

// A whole number from 1 to `max` for `option`; false with the reason in `error`.
bool read_scale(const char* option, const std::string& text, int max, std::optional<int>& scale,
                std::string& error) {
  std::uint64_t n = 0;
  // The limit is compared in 64 bits, before the cast to int. Cast first, a number such as
  // 4294967297 could wrap to 1 and pass for a good scale.
  if (!parse_unsigned(text, n) || n < 1 || n > static_cast<std::uint64_t>(max)) {
    error = std::string(option) + ": '" + quoted_text(text) + "' is not a whole number from 1 to " +
            std::to_string(max);
    return false;
  }
  scale = static_cast<int>(n);
  return true;
}

bool take_scale(const std::string& text, Reading& r, std::string& error) {
  return read_scale("--scale", text, kMaxScale, r.options.scale, error);
}

bool take_export_scale(const std::string& text, Reading& r, std::string& error) {
  // The help writes this range out as "1 to 8", so a change of kMaxExportScale needs the help text
  // changed by hand.
  return read_scale("--export-scale", text, kMaxExportScale, r.options.export_scale, error);
}

// An option whose value is kept as it is given: a file or folder name.
template <std::string Options::*field>
bool take_text(const std::string& text, Reading& r, std::string&) {
  // Given twice, the later name replaces the earlier one, unlike --keys, which adds up.
  r.options.*field = text;
  return true;
}

// A flag: it sets `field` to `value`.
template <auto field, auto value>
bool set_flag(const std::string&, Reading& r, std::string&) {
  // Flags that share a field override one another: --help, --version and the two lists all set
  // `action`, so the last one on the command line wins.
  r.options.*field = value;
  return true;
}

bool take_keys(const std::string& text, Reading& r, std::string&) {
  // The space keeps the last entry of one --keys apart from the first of the next: "5:A" and "9:B"
  // become "5:A 9:B ", not one run-together word. Parsing waits until all are joined, so the
  // scripts act as one.
  r.keys_text += text + ' ';
  return true;
}

// An option of the command line: what reads it, and how --help lists it.
struct OptionEntry {
  const char* name;
  // The word for its value in --help ("N", "FILE"); none for a flag, which takes no value.
  const char* value;
  // What a missing value's message says the option needs.
  const char* needs;
  // True lets an empty value through to `take`, whose own message then refuses it or, for --keys,
  // adds nothing but a space. False makes read_option refuse it with `needs`; the options kept as
  // text rely on this, since an empty string means not given in the checks.
  bool may_be_empty;
  bool (*take)(const std::string& text, Reading& r, std::string& error);
  // --help's words for it, in lines that fit beside the names.
  const char* help;
};

// The order here is the order of the help and of option_names; lookup does not depend on it. A
// flag has null for both `value` and `needs`, and read_option returns before it would use either.
// The help words must not end with a line break, or help_entry would add a line of blanks.
constexpr OptionEntry kOptions[] = {
    {"--headless", nullptr, nullptr, false, set_flag<&Options::headless, true>,
     "no window and no sleeping: run as fast as possible; it\n"
     "ends with --frames, a second Escape, or when interrupted"},
    {"--frames", "N", "a frame number", true, take_frames,
     "end the run after frame N (frame 0 is the first shown)"},
    {"--keys", "SCRIPT", "a key script", true, take_keys,
     "keys in virtual time, a whitespace-separated list of\n"
     "FRAME:KEY (a tap: down at the start of FRAME, up at the\n"
     "start of FRAME+2), FRAME:KEY:down and FRAME:KEY:up; a key\n"
     "pressed again while still down is released first, so\n"
     "every press counts; the program reads a key once the\n"
     "picture of its frame is shown, so with --frames N an\n"
     "entry at frame N or later is too late (a warning says so)"},
    {"--list-keys", nullptr, nullptr, false, set_flag<&Options::action, Action::kListKeys>,
     "print the key names the script understands"},
    {"--dump-frames", "DIR", "a folder", false, take_text<&Options::dump_dir>,
     "write the picture of every frame as DIR/NNNNNN.png; DIR\n"
     "is created if needed and must not hold frames already"},
    {"--gif", "FILE", "a file name", false, take_text<&Options::gif_path>,
     "record the run as an animated GIF; FILE is replaced only\n"
     "when the run ends well, and stays as it was otherwise"},
    {"--values", "LIST", "13 comma-separated values", true, take_values,
     "13 comma-separated start values, in the order of the\n"
     "column; the line \"values: ...\" printed at the end can\n"
     "be given as it is"},
    {"--load", "FILE", "a values file", false, take_text<&Options::load_path>,
     "the start values from FILE, a values file as --save and\n"
     "F2 write it (a \"values: ...\" line, comments with '#')"},
    {"--preset", "NAME", "the name of an effect (--list-presets lists them)", false,
     take_text<&Options::preset>,
     "start from the effect NAME of the gallery in the data\n"
     "folder (a dash may stand for a space: figure-eight)"},
    {"--list-presets", nullptr, nullptr, false, set_flag<&Options::action, Action::kListPresets>,
     "print the names of the gallery's effects, in order"},
    {"--seed", "N", "a number", true, take_seed,
     "the draws of R (surprise: 13 values for a short loop)\n"
     "start from N, so that they repeat; a number from 0 to\n"
     "18446744073709551615 (default: a new seed each run)"},
    {"--save", "FILE", "a file name", false, take_text<&Options::save_path>,
     "write the values to FILE at the end of the run"},
    {"--resume", nullptr, nullptr, false, set_flag<&Options::resume, true>,
     "start from the values of the last run that ended well,\n"
     "kept in $XDG_STATE_HOME/morlevan/last-values"},
    {"--keep-values", nullptr, nullptr, false, set_flag<&Options::keep_values, true>,
     "keep the values for --resume also from a run without a\n"
     "window (a run in a window keeps them always)"},
    {"--no-config", nullptr, nullptr, false, set_flag<&Options::no_config, true>,
     "neither read nor write the window's settings\n"
     "($XDG_CONFIG_HOME/morlevan/window.conf) nor the last\n"
     "values"},
    {"--drive", "DIR", "a folder", false, take_text<&Options::drive_dir>,
     "DIR is the emulated PC's drive, where the editor reads its\n"
     "font (morlevan.fnt), instead of the program's data folder"},
    {"--output-dir", "DIR", "a folder", false, take_text<&Options::output_dir>,
     "the window's numbered files (F2, Ctrl+F5, recordings) go\n"
     "to DIR, an existing folder, instead of the current folder"},
    {"--scale", "N", "a number", true, take_scale,
     "window size as a multiple of 320x240 (default: the size\n"
     "the window had last time, or the largest that fits)"},
    {"--fullscreen", nullptr, nullptr, false, set_flag<&Options::fullscreen, true>,
     "start in fullscreen (Alt+Enter toggles it)"},
    {"--no-aspect", nullptr, nullptr, false, set_flag<&Options::keep_aspect, false>,
     "square pixels instead of the VGA monitor's 4:3"},
    {"--export-scale", "N", "a number", true, take_export_scale,
     "dumps, the GIF, screenshots and recordings at N times\n"
     "the picture (1 to 8) in the window's shape: 320x240 a\n"
     "unit, 320x200 with --no-aspect (default: 320x200)"},
    {"--loop", nullptr, nullptr, false, set_flag<&Options::loop, true>,
     "with --gif or --dump-frames: one period of the motion\n"
     "from the first frame with bobs, then the run ends; two\n"
     "periods for a GIF when one is an odd number of frames,\n"
     "since the GIF keeps every other frame"},
    {"--effect-only", nullptr, nullptr, false, set_flag<&Options::effect_only, true>,
     "the effect alone: the frame dumps and the GIF show the\n"
     "editor's column of numbers black, every other pixel as\n"
     "the frame shows it"},
    {"--from", "N", "a frame number", true, take_from, "start the dumps and the GIF at frame N"},
    {"--export-path", "FILE", "a file name", false, take_text<&Options::export_path>,
     "write one period of the path as CSV (frame,bob,x,y)\n"
     "from the start values, and end"},
    {"--help", nullptr, nullptr, false, set_flag<&Options::action, Action::kHelp>, "this text"},
    {"--version", nullptr, nullptr, false, set_flag<&Options::action, Action::kVersion>,
     "the program's version"},
};

// Names taken for an option of the table without being listed.
struct OptionAlias {
  const char* name;
  const char* option;
};
constexpr OptionAlias kAliases[] = {{"-h", "--help"}};

// An alias is looked up again under its full name, so "-h" becomes "--help" and then meets the
// table. An alias must not lead back to itself, or the recursion would not end. The pointer is
// into the constant table and stays valid for the whole run.
const OptionEntry* find_option(const std::string& name) {
  for (const OptionAlias& alias : kAliases)
    if (name == alias.name) return find_option(alias.option);
  for (const OptionEntry& option : kOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// Reads the option at args[i], and its value, which may be the next word
// (--frames 5) or inline (--frames=5): i is left on the last word read.
bool read_option(const std::vector<std::string>& args, std::size_t& i, Reading& r,
                 std::string& error) {
  std::string name = args[i];
  std::optional<std::string> inline_value;
  // The first '=' splits, so "--gif=a=b.gif" gives the file "a=b.gif". A word with a single dash
  // is not split: "-h=1" is looked up whole and is unknown. The value must be copied before the
  // name is cut short.
  if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
    inline_value = name.substr(eq + 1);
    name.resize(eq);
  }
  const OptionEntry* option = find_option(name);
  if (option == nullptr) {
    error = "unknown option '" + args[i] + "'";
    return false;
  }
  if (option->value == nullptr) {
    if (inline_value) {
      error = "option '" + name + "' takes no value";
      return false;
    }
    return option->take(std::string(), r, error);
  }
  // The next word is taken whatever it looks like, even with leading dashes. Moving `i` onto it
  // keeps parse_options from reading it as an option: for "--frames 5 --loop", `i` goes from 0 to
  // 1 here and the caller's loop steps on to 2.
  if (!inline_value && i + 1 < args.size()) inline_value = args[++i];
  // No value is left when the option is the last word. "--gif=" and "--gif" followed by an empty
  // word end up here alike.
  if (!inline_value || (inline_value->empty() && !option->may_be_empty)) {
    error = name + " needs " + option->needs;
    return false;
  }
  return option->take(*inline_value, r, error);
}

// --help's lines for `option`: its name and value word, then its words beside them.
std::string help_entry(const OptionEntry& option) {
  constexpr std::size_t kWordsColumn = 22;
  std::string line = std::string("  ") + option.name;
  if (option.value != nullptr) line += std::string(" ") + option.value;
  // At least two spaces follow the names. The longest now, "  --export-path FILE", has 20
  // characters and so just reaches column 22; a longer one would push its own first line to the
  // right, and its other lines would stay at 22.
  line.resize(std::max(line.size() + 2, kWordsColumn), ' ');
  std::string text;
  std::string_view words = option.help;
  for (;;) {
    const std::size_t end = words.find('\n');
    text.append(line).append(words.substr(0, end)).append("\n");
    // Must come before the step past the line break: npos + 1 wraps to 0, so nothing would be
    // removed and the loop would not end.
    if (end == std::string_view::npos) break;
    words.remove_prefix(end + 1);
    line.assign(kWordsColumn, ' ');
  }
  return text;
}

}  // namespace

// The checks run for every action, so --help beside clashing options is refused with the clash
// instead of printing the help.
std::optional<ParsedOptions> parse_options(const std::vector<std::string>& args,
                                           std::string& error) {
  Reading r;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!read_option(args, i, r, error)) return std::nullopt;
  if (!check_conflicts(r.options, error)) return std::nullopt;
  // Called without any --keys too, with an empty text, so the parser has to take that as a script
  // with no entries.
  std::optional<KeyScript> script = parse_key_script(r.keys_text, error);
  if (!script) {
    error = "--keys: " + error;
    return std::nullopt;
  }
  ParsedOptions parsed;
  parsed.options = std::move(r.options);
  // Before the export check, which refuses --loop and --export-path by looking at these keys. Only
  // the events are moved out; the entries stay in `script` for the notices.
  parsed.options.keys = std::move(script->events);
  if (!check_export_conflicts(parsed.options, error)) return std::nullopt;
  // Warnings speak of a run, so the actions that just print something get none.
  if (parsed.options.action == Action::kRun)
    parsed.notices = notices_for(parsed.options, script->entries);
  return parsed;
}

namespace {

// The help's keys and what they do, a line each, in two columns as the options.
std::string key_section() {
  const std::vector<KeyLine> lines = key_lines();
  // One width for all lines: 18, or the longest keys plus two. Keys of 20 characters would widen
  // the column to 22 for the whole section, and the padding below cannot go under two.
  std::size_t width = 18;
  for (const KeyLine& line : lines) width = std::max(width, line.keys.size() + 2);
  std::string text;
  for (const KeyLine& line : lines)
    text += "  " + std::string(line.keys) + std::string(width - line.keys.size(), ' ') +
            std::string(line.action) + "\n";
  return text;
}

}  // namespace

std::vector<OptionName> option_names() {
  std::vector<OptionName> names;
  // A null value word becomes "", as a string_view must not be made from a null pointer. The views
  // point at the table's literals, so they outlive the vector. Aliases are left out.
  for (const OptionEntry& option : kOptions)
    names.push_back({option.name, option.value != nullptr ? option.value : ""});
  return names;
}

std::string usage_text() {
  std::string text = R"(Usage: morlevan [options]

The sinus bobs editor. Up and Down select one of the 13 parameters, Left and
Right change it by 1; Escape ends the editing, a second Escape the program.

Options:
)";
  for (const OptionEntry& option : kOptions) text += help_entry(option);
  // The text opens with a line break: help_entry has already ended the last option's line, so this
  // one makes the blank line after the list.
  return text + R"(
Once the editor has started, every end prints the line "values: ..." on the
standard output, whatever the exit code: 0 for a run that ended well, 1 for
a failure (a message says what failed), 2 for a run that could not start.

Relative file and folder names (--gif, --save, --load, --dump-frames,
--export-path, --drive, --output-dir) are relative to the folder the program
was started in.

In the window, F2 saves the values as morlevan-values-NNNN.txt, Ctrl+F5 a
screenshot as morlevan-NNNN.png, and a recording is morlevan-NNNN.gif, each in
the folder the program was started in (or --output-dir's), its notice naming
the file's full path. The keys, as F1 shows them:
)" + key_section();
}

}  // namespace host
