// Where the program's own files are: found from the running executable
// (/proc/self/exe), so that an installed tree still works when it is moved.
//
// Installed, the program is <prefix>/bin/morlevan, its data folder (the DOS
// drive, with morlevan.fnt) <prefix>/share/morlevan and its window module
// <prefix>/libexec/morlevan/morlevan-window.so; the relative paths from the
// program's folder to the others are the build's (GNUInstallDirs). In a build
// tree, where those folders do not exist, the font and the module are beside
// the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The module's file name.
inline constexpr const char* kWindowModuleName = "morlevan-window.so";

// Where an installed tree puts the data and the modules, relative to the
// program's folder ("../share", "../libexec" under one prefix).
struct InstallLayout {
  std::filesystem::path bin_to_data;
  std::filesystem::path bin_to_libexec;
};

// The layout this program was built for.
InstallLayout installed_layout();

struct ProgramFiles {
  std::filesystem::path program_folder;  // the executable's own folder
  std::filesystem::path data_folder;     // the DOS drive: the font is read there
  std::filesystem::path window_module;   // morlevan-window.so
  // Where they are looked for first, the installed tree's places.
  std::filesystem::path installed_data_folder;
  std::filesystem::path installed_window_module;
};

// The files of the program at `exe` (an absolute path): the installed folders
// where they exist, else the program's own folder.
ProgramFiles find_program_files(const std::filesystem::path& exe,
                                const InstallLayout& layout = installed_layout());

// What stands at `path` where a folder (or a file) is wanted: empty when it
// is one; else "missing", "a file, not a folder", "a folder, not a file", "a
// link to nothing", "neither a file nor a folder", or why it cannot be
// reached ("out of reach: Permission denied").
enum class Wanted { kFolder, kFile };
std::string what_stands_at(const std::filesystem::path& path, Wanted wanted);

// Why the data folder is the program's own folder, for a message that names
// it: "the program's folder, as the data folder <prefix>/share/morlevan is
// missing"; empty when the installed data folder is the one used.
std::string data_folder_fallback(const ProgramFiles& files);

// Where the window's module was looked for and what is there, when neither
// place holds it: "<prefix>/libexec/morlevan/morlevan-window.so is a folder,
// not a file, and <prefix>/bin/morlevan-window.so is missing".
std::string window_module_search(const ProgramFiles& files);

// The running program's files; none, with the reason in `error`, when the
// program cannot find its own executable.
std::optional<ProgramFiles> program_files(std::string& error);

}  // namespace host
