// The command line of the program `morlevan`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/control/key_script.h"
#include "host/core/parameters.h"
#include "host/export/scaled_picture.h"

namespace host {

enum class Action { kRun, kHelp, kVersion, kListKeys, kListPresets };

struct Options {
  Action action = Action::kRun;
  bool headless = false;
  // The run ends after this frame has been shown.
  std::optional<std::uint64_t> last_frame;
  std::vector<ScriptedKey> keys;
  std::string dump_dir;
  std::string gif_path;
  std::optional<ParameterValues> values;
  // --preset: the start values are those of the effect of this name in the data folder.
  std::string preset;
  // --seed: the surprise draws (the window's R) start from this seed, so that they repeat.
  std::optional<std::uint64_t> seed;
  // --load: the start values come from this file.
  std::string load_path;
  // --save: the values are written to this file at the end.
  std::string save_path;
  // --resume: the start values are those kept by the last run that ended normally.
  bool resume = false;
  // --keep-values: a headless run keeps its values for --resume too, as a
  // run that a person edited does.
  bool keep_values = false;
  // --drive: the folder that is the DOS drive instead of the program's data folder.
  std::string drive_dir;
  // --output-dir: the window's numbered files go there instead of the current folder.
  std::string output_dir;
  // --no-config: the window's settings and the last values are neither read nor written.
  bool no_config = false;
  // Not given: the window's remembered size, or the largest that fits the desktop.
  std::optional<int> scale;
  bool fullscreen = false;
  bool keep_aspect = true;
  // --export-scale: dumps, the GIF, screenshots and recordings at that many times the
  // picture in the window's shape; not given: 320x200 as the PC shows it.
  std::optional<int> export_scale;
  // --loop: the dumps and the GIF hold exactly one period of the motion (two when the
  // period is an odd number of frames and the GIF is made), and then the run ends.
  bool loop = false;
  // --effect-only: the exports show the effect alone, the editor's column blacked out.
  bool effect_only = false;
  // --from: the first frame dumped or recorded.
  std::uint64_t from = 0;
  // --export-path: the path of one period written to this file as CSV, instead of a run.
  std::string export_path;
};

inline constexpr int kMaxScale = 16;

struct ParsedOptions {
  Options options;
  // What a run of an accepted command line says first, one line each: key
  // script entries after the last frame.
  std::vector<std::string> notices;
};

// `args` are the arguments after the program name. None, with the one-line
// reason naming the bad option or value in `error`, when the command line is
// refused.
std::optional<ParsedOptions> parse_options(const std::vector<std::string>& args,
                                           std::string& error);
// The help, which lists the options of option_names() in their order.
std::string usage_text();

// An option the command line takes: its name, and the word for its value in
// the help ("N", "FILE"), empty for an option that takes none.
struct OptionName {
  std::string_view name;
  std::string_view value;
};
// Every option parse_options reads, in the order the help lists them.
std::vector<OptionName> option_names();

}  // namespace host
