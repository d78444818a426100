#include "host/run/run_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/run/program_files.h"

namespace host {

namespace {

// The folder the program was started in; none when it has gone.
std::optional<std::filesystem::path> start_folder(std::string& error) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) {
    error = "cannot find the folder the program was started in: " + ec.message();
    return std::nullopt;
  }
  return folder;
}

// Whether `folder` is a folder that allows `access_mode` (R_OK, W_OK), with
// X_OK to reach the files in it; the reason, naming it, for `option` when not.
bool usable_folder(const std::string& option, const std::string& folder, int access_mode,
                   const char* use, std::string& error) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    error = option + ": " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = option + ": " + folder + " is not a folder";
    return false;
  }
  if (::access(folder.c_str(), access_mode | X_OK) != 0) {
    error = option + ": cannot " + use + " the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> drive_folder(const std::string& given, std::string& error) {
  if (given.empty()) {
    std::optional<ProgramFiles> files = program_files(error);
    if (!files) return std::nullopt;
    return files->data_folder;
  }
  if (!usable_folder("--drive", given, R_OK, "read", error)) return std::nullopt;
  return given;
}

std::optional<std::filesystem::path> output_folder(const std::string& given, std::string& error) {
  std::optional<std::filesystem::path> start = start_folder(error);
  if (!start) return std::nullopt;
  if (given.empty()) return start;
  if (!usable_folder("--output-dir", given, W_OK, "write into", error)) return std::nullopt;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(*start / given, ec);
  if (ec) {
    error = "--output-dir: " + given + ": " + ec.message();
    return std::nullopt;
  }
  return folder;
}

}  // namespace host
