/*
 * Finds the program's data folder and window module from the path of the running executable, and
 * words the messages for when they are not where an installed tree has them. program_files reads
 * the path, and find_program_files tries the installed place of each and falls back to the
 * program's own folder. The installed places are kept in the result, because the message functions
 * look at them again to say what stands there.
 */
#include "host/run/program_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

// The build gives both: the relative paths between GNUInstallDirs' folders.
#if !defined(MORLEVAN_BIN_TO_DATA) || !defined(MORLEVAN_BIN_TO_LIBEXEC)
#error "MORLEVAN_BIN_TO_DATA and MORLEVAN_BIN_TO_LIBEXEC come from CMakeLists.txt"
#endif

namespace host {

namespace {

// The program's own subfolder of the data and module folders.
constexpr const char* kProgramSubfolder = "morlevan";

bool is_folder(const std::filesystem::path& path) {
  // With an error code the test does not throw; a path that cannot be examined counts as no
  // folder, which leads to the fallback.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

InstallLayout installed_layout() {
  return {MORLEVAN_BIN_TO_DATA, MORLEVAN_BIN_TO_LIBEXEC};
}

ProgramFiles find_program_files(const std::filesystem::path& exe, const InstallLayout& layout) {
  ProgramFiles files;
  files.program_folder = exe.parent_path();
  // Folds the ".." by text alone: /opt/m/bin with "../share" gives /opt/m/share/morlevan.
  const std::filesystem::path data =
      (files.program_folder / layout.bin_to_data / kProgramSubfolder).lexically_normal();
  files.data_folder = is_folder(data) ? data : files.program_folder;
  const std::filesystem::path module =
      (files.program_folder / layout.bin_to_libexec / kProgramSubfolder / kWindowModuleName)
          .lexically_normal();
  // Chosen apart from the data folder, so one may be installed and the other beside the program.
  files.window_module = is_file(module) ? module : files.program_folder / kWindowModuleName;
  files.installed_data_folder = data;
  files.installed_window_module = module;
  return files;
}

std::string what_stands_at(const std::filesystem::path& path, Wanted wanted) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR)
      return std::string("out of reach: ") + std::strerror(error);
    // stat follows links, so a dangling one fails like a missing path; lstat looks at the link
    // itself and tells them apart.
    return ::lstat(path.c_str(), &st) == 0 ? "a link to nothing" : "missing";
  }
  const bool folder = S_ISDIR(st.st_mode), file = S_ISREG(st.st_mode);
  if (wanted == Wanted::kFolder)
    return folder ? "" : file ? "a file, not a folder" : "neither a file nor a folder";
  return file ? "" : folder ? "a folder, not a file" : "neither a file nor a folder";
}

std::string data_folder_fallback(const ProgramFiles& files) {
  if (files.data_folder == files.installed_data_folder) return "";
  return "the program's folder, as the data folder " + files.installed_data_folder.string() +
         " is " + what_stands_at(files.installed_data_folder, Wanted::kFolder);
}

std::string window_module_search(const ProgramFiles& files) {
  std::string found;
  // The same two places, in the same order, as find_program_files tries; one good file makes the
  // whole answer empty.
  for (const std::filesystem::path& place :
       {files.installed_window_module, files.program_folder / kWindowModuleName}) {
    const std::string there = what_stands_at(place, Wanted::kFile);
    if (there.empty()) return "";
    found += (found.empty() ? "" : ", and ") + place.string() + " is " + there;
  }
  return found;
}

std::optional<ProgramFiles> program_files(std::string& error) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find the program's own folder (/proc/self/exe: " + ec.message() + ")";
    return std::nullopt;
  }
  return find_program_files(exe);
}

}  // namespace host
