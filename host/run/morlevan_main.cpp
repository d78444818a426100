// The program `morlevan`: the sinus bobs editor on the emulated PC, in a
// window or headless.
//
// The run follows a DOS program's: C++ has built the editor's global objects
// before this main; main reads the command line, builds the machine and the
// front end in the run's holder (host/run/run.h), which closes them after the
// editor's globals, and hands over to the run time, which runs the system's
// start-up, the editor and the exit sequence and ends the process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MORLEVAN/MORLEVAN.h"
#include "host/control/run_control.h"
#include "host/core/atomic_file.h"
#include "host/core/editor_watch.h"
#include "host/core/exit_codes.h"
#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "host/core/shown_text.h"
#include "host/core/standard_streams.h"
#include "host/core/stop_signals.h"
#include "host/core/surprise.h"
#include "host/core/values_file.h"
#include "host/core/window_config.h"
#include "host/core/xdg_paths.h"
#include "host/export/bob_path.h"
#include "host/export/column_mask.h"
#include "host/keys/key_names.h"
#include "host/run/drive_font.h"
#include "host/run/dump_folder.h"
#include "host/run/headless_front_end.h"
#include "host/run/options.h"
#include "host/run/program_files.h"
#include "host/run/run.h"
#include "host/run/run_folders.h"
#include "host/run/value_keeper.h"
#include "host/run/window_loader.h"
#include "lib/STD.h"

#ifndef MORLEVAN_VERSION
#define MORLEVAN_VERSION "unknown"
#endif

namespace {

// Priority 101 is the first of the program's own: built before, and destroyed
// after, the editor's global objects.
__attribute__((init_priority(101))) host::Run g_run;

// The parts of the run that its ends use, held by g_run.
host::RunControl* g_control = nullptr;
host::WindowFrontEnd* g_window = nullptr;  // the front end, when it is the window
host::ValueKeeper* g_keeper = nullptr;
bool g_values_printed = false;
// Without --drive, when the drive is the program's folder because the data
// folder is not there: that folder, and why (host/run/program_files.h).
std::filesystem::path g_fallback_drive;
std::string g_drive_fallback;

host::ParameterValues current_values() {
  host::ParameterValues values{};
  for (int i = 0; i < host::kParameterCount; ++i) values[i] = iBobs_Values[i];
  return values;
}

// Prints the line "values: ..." that --values takes back; false, with one
// message on the standard error that gives the values all the same, when the
// standard output does not take it (a full disk, a closed pipe).
bool print_values_line() {
  g_values_printed = true;
  const std::string line = "values: " + host::format_values(iBobs_Values);
  std::string error;
  if (host::print_on_standard_output(line + "\n", error)) return true;
  std::fprintf(stderr, "morlevan: cannot write the values line to the standard output (%s): %s\n",
               error.c_str(), line.c_str());
  return false;
}

// The end of a run whose editing ended normally (the editor's main returned,
// --frames, a stop): the outputs, the window's files and the kept values are
// finished first, then the values line is printed; one that fails makes the
// code 1.
int end_code_after_outputs() {
  int code = g_control->finish(host::kExitOk);
  if (g_window) code = g_window->finish(code);
  code = g_keeper->finish(code, current_values(), host::ValueKeeper::Editing::kEndedNormally);
  if (!print_values_line()) code = host::kExitFailure;
  return code;
}

// The library's fatal message ("Unable to open FONT file") names no file: the
// line after it names the file the DOS could not open, where it looked, and
// how to give another folder.
void name_the_file_not_opened() {
  if (!g_run.machine()) return;
  const auto& failed = g_run.machine()->dos().last_failed_open();
  if (!failed) return;
  std::string where = failed->host_folder;
  if (!g_drive_fallback.empty() && std::filesystem::path(where) == g_fallback_drive)
    where += ", " + g_drive_fallback;
  std::fprintf(stderr,
               "morlevan: %s: %s (looked for in %s); --drive DIR names a folder that holds %s\n",
               host::shown_text(failed->dos_name).c_str(), host::shown_text(failed->reason).c_str(),
               host::shown_text(where).c_str(), host::shown_text(failed->dos_name).c_str());
}

// After the system's exit routine, at an end that did not pass through
// end_code_after_outputs (a fatal error, a lost display): the values line all the same, so
// that no failure throws the edits away; a fatal error of its start-up has
// nothing to give back but its message.
void print_values_line_at_failure() {
  if (g_values_printed) return;
  if (pc::Machine::exit_code() != 0 && Font.lpFont_Data == nullptr) {
    name_the_file_not_opened();
    return;
  }
  print_values_line();
  // A failed run keeps its values in --save's file too. A lost display is no fault of the
  // editing: its values are kept for --resume as at a stop.
  const bool editing_failed = g_window == nullptr || !g_window->display_lost();
  g_keeper->finish(pc::Machine::exit_code(), current_values(),
                   editing_failed ? host::ValueKeeper::Editing::kFailed
                                  : host::ValueKeeper::Editing::kEndedNormally);
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "morlevan: %s\nTry 'morlevan --help' for the options.\n",
               host::shown_text(why).c_str());
  return host::kExitUsage;
}

// A run that cannot start for a reason outside the command line's syntax.
int cannot_start(const std::string& why) {
  std::fprintf(stderr, "morlevan: %s\n", host::shown_text(why).c_str());
  return host::kExitUsage;
}

// The gallery's effects, from the data folder's presets/ (whatever --drive
// says). None, with the reason in `error`, when the folder cannot be listed.
std::optional<host::PresetList> gallery(std::string& error) {
  std::optional<host::ProgramFiles> files = host::program_files(error);
  if (!files) return std::nullopt;
  return host::read_presets(files->data_folder / host::kPresetsFolderName, error);
}

void warn_about(const std::vector<host::PresetProblem>& problems) {
  for (const host::PresetProblem& problem : problems)
    std::fprintf(stderr, "morlevan: warning: %s\n", host::shown_text(problem.message).c_str());
}

// --preset's values; false with the reason in `error`: the folder cannot be
// read, the file of that name is damaged, or no effect has the name (the
// names are listed).
bool read_preset(const std::string& name, host::ParameterValues& values, std::string& error) {
  std::optional<host::PresetList> list = gallery(error);
  if (!list) {
    error = "--preset: " + error;
    return false;
  }
  if (const host::Preset* preset = host::find_preset(*list, name)) {
    warn_about(list->problems);
    values = preset->values;
    return true;
  }
  const std::string wanted = host::spelled_as_preset(name);
  for (const host::PresetProblem& problem : list->problems)
    if (problem.name == wanted) {
      error = "--preset: " + problem.message;
      return false;
    }
  warn_about(list->problems);
  error = "--preset: no effect is called '" + name + "'";
  error += list->presets.empty() ? "; the gallery has none"
                                 : "; the effects are: " + host::preset_names(*list, ", ");
  return false;
}

// --list-presets: the names on the standard output, 0; 1 when a file of the
// gallery is damaged (the others are listed) or the list is lost.
int list_presets() {
  std::string error;
  std::optional<host::PresetList> list = gallery(error);
  if (!list) {
    std::fprintf(stderr, "morlevan: --list-presets: %s\n", host::shown_text(error).c_str());
    return 1;
  }
  warn_about(list->problems);
  std::string names = host::preset_names(*list, "\n");
  if (!names.empty()) names += '\n';
  if (!host::print_on_standard_output(names, error)) {
    std::fprintf(stderr, "morlevan: cannot write the list of effects to the standard output: %s\n",
                 error.c_str());
    return 1;
  }
  return list->problems.empty() ? 0 : 1;
}

// The start values: --values, --preset's effect, --load's file, or those the last run kept for
// --resume. False with the reason in `error` when the file cannot be used.
bool read_start_values(const host::Options& options, std::vector<std::string>& notices,
                       std::string& error) {
  std::optional<host::ParameterValues> values = options.values;
  host::ParameterValues loaded{};
  if (!options.preset.empty()) {
    if (!read_preset(options.preset, loaded, error)) return false;
    values = loaded;
  } else if (!options.load_path.empty()) {
    if (!host::read_values_file(options.load_path, loaded, error)) {
      error = "--load: " + error;
      return false;
    }
    values = loaded;
  } else if (options.resume) {
    std::optional<std::string> path = host::last_values_path(error);
    std::error_code ec;
    if (!path) {
      error = "--resume: " + error;
      return false;
    } else if (!std::filesystem::exists(*path, ec)) {
      notices.push_back("--resume: no run has kept its values yet (" + *path +
                        " does not exist); the editor starts from its own values");
    } else if (!host::read_values_file(*path, loaded, error)) {
      error = "--resume: " + error;
      return false;
    } else {
      values = loaded;
    }
  }
  if (values)
    for (int i = 0; i < host::kParameterCount; ++i) iBobs_Values[i] = (*values)[i];
  return true;
}

// Whether --save's file can be written: it is refused now, not after an hour
// of editing.
bool check_save_file(const std::string& path, std::string& error) {
  std::unique_ptr<host::AtomicFile> probe = host::AtomicFile::create(path, error);
  if (!probe) {
    error = "--save: " + error;
    return false;
  }
  probe->abandon();
  return true;
}

// The keeper of the values: --save's file, and the last values for --resume
// from a run that a person edits in a window, or one that asks.
bool make_value_keeper(const host::Options& options, std::vector<std::string>& notices,
                       std::string& error) {
  if (!options.save_path.empty() && !check_save_file(options.save_path, error)) return false;
  host::ValueKeeper::Settings keeping;
  keeping.save_path = options.save_path;
  if (!options.no_config && (!options.headless || options.keep_values)) {
    std::string why;
    if (std::optional<std::string> path = host::last_values_path(why)) {
      keeping.last_values_path = *path;
    } else if (options.keep_values) {
      // Asked for, and impossible: refused now, not after the editing.
      error = "--keep-values: the values cannot be kept for --resume: " + why;
      return false;
    } else {
      notices.push_back("warning: the values of this run are not kept for --resume: " + why);
    }
  }
  g_keeper = &g_run.keep(std::make_unique<host::ValueKeeper>(std::move(keeping)));
  return true;
}

// The editor's bob set: where its path is centred and how far it swings.
host::PathGeometry bob_geometry() {
  return {Bobs.xOrigin, Bobs.yOrigin, Bobs.xSwing, Bobs.ySwing};
}

host::ExportScale export_scale(const host::Options& options) {
  return {options.export_scale.value_or(0), options.keep_aspect};
}

// --export-path: one period of the path from the start values, instead of a run.
int export_path(const std::string& path) {
  std::string error;
  const host::ParameterValues values = current_values();
  if (!host::write_path_csv(path, values, bob_geometry(), error)) {
    std::fprintf(stderr, "morlevan: --export-path: %s\n", host::shown_text(error).c_str());
    return host::kExitFailure;
  }
  std::fprintf(
      stderr, "morlevan: the path of %d bobs over one period of %llu frames written to %s\n",
      values[host::kParameterCount - 1],
      static_cast<unsigned long long>(host::motion_period(values)), host::shown_text(path).c_str());
  return host::kExitOk;
}

// The run control: the key script, the last frame, dumps and the GIF. The
// GIF goes to a temporary file beside its destination and replaces it only
// when the run ends well; a run that does not start removes it. A run that
// started and ends otherwise than through end_code_after_outputs (a fatal
// error) drops it as the holder closes.
bool make_run_control(const host::Options& options, std::string& error) {
  if (!options.dump_dir.empty() && !host::DumpFolder::check(options.dump_dir, error)) return false;
  host::RunControl::Settings control;
  control.keys = options.keys;
  control.last_frame = options.last_frame;
  control.dump_dir = options.dump_dir;
  control.dump_scale = export_scale(options);
  control.from = options.from;
  if (options.loop) {
    control.loop_frames = host::loop_frames(current_values(), !options.gif_path.empty());
    control.loop_starts = [least_x = bob_geometry().least_x()](const pc::ScannedFrame& frame) {
      return host::shows_bobs(frame, least_x);
    };
  }
  if (options.effect_only) control.hidden_column = [] { return host::column_cells(Font); };
  control.endless_notice = options.headless && !options.last_frame && !options.loop;
  if (!options.gif_path.empty()) {
    control.gif = host::GifWriter::create(options.gif_path, error, export_scale(options));
    if (!control.gif) {
      error = "--gif: " + error;
      return false;
    }
  }
  g_control = &g_run.keep(std::make_unique<host::RunControl>(std::move(control)));
  g_run.at_close([](int exit_code) {
    g_control->finish(exit_code == host::kExitOk ? host::kExitOk : host::kExitFailure);
  });
  return true;
}

// The window's settings kept from the last run, and where to keep them.
void remembered_window(host::SdlFrontEnd::Settings& window) {
  std::string error, warning;
  if (std::optional<std::string> path = host::config_file_path("window.conf", error)) {
    window.config_path = *path;
    std::error_code ignored;
    window.first_start = !std::filesystem::exists(window.config_path, ignored);
    window.remembered = host::read_window_config(window.config_path, warning);
  } else {
    std::fprintf(stderr, "morlevan: warning: the window's settings are not kept: %s\n",
                 host::shown_text(error).c_str());
  }
  // A file that cannot be used may be one edited by hand: it stays as it is.
  if (!warning.empty()) {
    std::fprintf(stderr, "morlevan: warning: %s\n", host::shown_text(warning).c_str());
    window.config_path.clear();
  }
}

// The window's gallery for PgDn and PgUp, and why it is empty when it is (said when they are
// pressed: a run that never steps through the gallery needs none).
void window_gallery(host::SdlFrontEnd::Settings& window) {
  std::string error;
  std::optional<host::PresetList> list = gallery(error);
  if (!list) {
    window.no_presets = error;
    return;
  }
  warn_about(list->problems);
  window.presets = std::move(list->presets);
  if (window.presets.empty()) window.no_presets = "the gallery's folder holds no effect";
}

// The program F3's loops are made with: this one, on the same drive.
host::LoopGifProgram loop_program(const std::filesystem::path& drive) {
  host::LoopGifProgram program;
  program.drive = drive;
  std::error_code ec;
  program.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    program.executable.clear();
    program.missing =
        "cannot find the program's own executable (/proc/self/exe: " + ec.message() + ")";
  }
  return program;
}

host::SdlFrontEnd::Settings window_settings(const host::Options& options,
                                            const std::filesystem::path& output_folder,
                                            const std::filesystem::path& drive,
                                            std::chrono::steady_clock::time_point started) {
  host::SdlFrontEnd::Settings window;
  window.output_folder = output_folder;
  window.loop_program = loop_program(drive);
  window.scale = options.scale;
  window.fullscreen = options.fullscreen;
  window.keep_aspect = options.keep_aspect;
  window.export_scale = export_scale(options);
  window.column_hidden = options.effect_only;
  window.editor = [watch = host::EditorWatch()]() mutable {
    host::EditorView view = watch.now();
    view.loaded_font = &Font;
    return view;
  };
  window.shows_bobs = [least_x = bob_geometry().least_x()](const pc::ScannedFrame& frame) {
    return host::shows_bobs(frame, least_x);
  };
  if (options.no_config)
    window.first_start = true;
  else
    remembered_window(window);
  window_gallery(window);
  window.seed = options.seed.value_or(host::SurpriseDraws::random_seed());
  window.started = started;
  return window;
}

bool open_front_end(const host::Options& options, const std::filesystem::path& output_folder,
                    const std::filesystem::path& drive,
                    std::chrono::steady_clock::time_point started, std::string& error) {
  if (options.headless) {
    g_run.set_front_end(std::make_unique<host::HeadlessFrontEnd>(*g_control));
    return true;
  }
  std::unique_ptr<host::WindowFrontEnd> window =
      host::open_window(window_settings(options, output_folder, drive, started), *g_control, error);
  if (!window) {
    error += "; use --headless to run without a window";
    return false;
  }
  g_window = window.get();
  g_run.set_front_end(std::move(window));
  return true;
}

// What an action other than a run prints: 0 once it reached the standard
// output, else 1 with a message saying what was lost.
int print_action(host::Action action) {
  std::string text;
  const char* what = "";
  switch (action) {
    case host::Action::kHelp:
      text = host::usage_text();
      what = "the help";
      break;
    case host::Action::kVersion:
      text = std::string("morlevan ") + MORLEVAN_VERSION + "\n";
      what = "the version";
      break;
    case host::Action::kListKeys:
      for (const host::KeyName& k : host::key_names()) text.append(k.name).append("\n");
      what = "the list of keys";
      break;
    case host::Action::kListPresets:
      return list_presets();
    case host::Action::kRun:
      return host::kExitOk;
  }
  std::string error;
  if (host::print_on_standard_output(text, error)) return host::kExitOk;
  std::fprintf(stderr, "morlevan: cannot write %s to the standard output: %s\n", what,
               error.c_str());
  return host::kExitFailure;
}

// Everything before the machine starts: the command line, the folders, the
// start values, the outputs and the front end. An exit code when the run does
// not start (or only prints), none when the machine is to run on `drive`.
std::optional<int> prepare_run(int argc, char** argv, std::filesystem::path& drive) {
  auto started = std::chrono::steady_clock::now();
  std::string error;
  std::optional<host::ParsedOptions> parsed =
      host::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!parsed) return refuse(error);
  const host::Options& options = parsed->options;
  if (options.action != host::Action::kRun) return print_action(options.action);

  std::optional<std::filesystem::path> drive_folder = host::drive_folder(options.drive_dir, error);
  std::optional<std::filesystem::path> output_folder;
  if (drive_folder) output_folder = host::output_folder(options.output_dir, error);
  if (!output_folder) return cannot_start(error);
  drive = *drive_folder;
  if (options.drive_dir.empty())
    if (std::optional<host::ProgramFiles> files = host::program_files(error)) {
      g_fallback_drive = files->program_folder;
      g_drive_fallback = host::data_folder_fallback(*files);
    }
  if (!read_start_values(options, parsed->notices, error)) return cannot_start(error);
  if (!options.export_path.empty()) return export_path(options.export_path);
  // A font the library would take without a word, and show no column with, ends the
  // run as a missing one does, with code 1, before anything is made.
  const host::DriveFontCheck font = host::check_drive_font(drive, Font.szFilename);
  if (!font.refusal.empty()) {
    std::fprintf(stderr, "morlevan: %s\n", host::shown_text(font.refusal).c_str());
    return host::kExitFailure;
  }
  if (!font.warning.empty()) parsed->notices.push_back(font.warning);
  if (!make_value_keeper(options, parsed->notices, error) || !make_run_control(options, error) ||
      !open_front_end(options, *output_folder, drive, started, error))
    return cannot_start(error);
  if (!options.dump_dir.empty()) {
    std::unique_ptr<host::DumpFolder> folder = host::DumpFolder::claim(options.dump_dir, error);
    if (!folder) return cannot_start(error);
    g_run.keep(std::move(folder));
  }
  for (const std::string& notice : parsed->notices)
    std::fprintf(stderr, "morlevan: %s\n", host::shown_text(notice).c_str());
  return std::nullopt;
}

}  // namespace

// GCC says __SANITIZE_ADDRESS__ under AddressSanitizer, clang only __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORLEVAN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(MORLEVAN_ADDRESS_SANITIZER)
// Under the leak checker, the allocations that the window's system libraries
// drop, as the window's module names them; none in a headless run, which
// loads no such library. Asked for when the leaks are checked, at the end.
extern "C" const char* __lsan_default_suppressions() {
  return host::window_leak_suppressions();
}
#endif

int main(int argc, char** argv) {
  // Before the first file is opened: no file may take a closed standard
  // stream's descriptor, and no signal may leave a file half made.
  if (std::string error; !host::open_closed_standard_streams(error)) return cannot_start(error);
  host::install_stop_signals();
  try {
    std::filesystem::path drive;
    if (std::optional<int> code = prepare_run(argc, argv, drive)) return *code;
    g_run.build_machine(drive);
  } catch (const std::exception& e) {
    // A folder that went away under the program, and the like: what is made
    // so far is dropped as the run's holder goes.
    return cannot_start(e.what());
  }
  // Registered before the run time's exit routine, so it runs after it.
  std::atexit(print_values_line_at_failure);
  // An output that could not be written ends the run as a failure.
  g_run.start(morlevan::main, end_code_after_outputs);
}
