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
};

// The files of the program at `exe` (an absolute path): the installed folders
// where they exist, else the program's own folder.
ProgramFiles find_program_files(const std::filesystem::path& exe,
                                const InstallLayout& layout = installed_layout());

// The running program's files; none, with the reason in `error`, when the
// program cannot find its own executable.
std::optional<ProgramFiles> program_files(std::string& error);

}  // namespace host
