#include "host/core/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace host {

namespace {

constexpr const char* kFolder = "morlevan";

std::string absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return "";
  return value;
}

std::string home_folder() {
  std::string home = absolute_variable("HOME");
  if (!home.empty()) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
    return user->pw_dir;
  return "";
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The home folder is made with its user, never by a program: a missing one
// means the user has none (a system user's /nonexistent), not one to create.
std::string missing_home(const std::string& home) {
  return "the home folder " + home + " does not exist, and is not made";
}

// Whether `folder` is `home` or lies below it.
bool within(const std::filesystem::path& folder, const std::string& home) {
  const std::filesystem::path relative =
      folder.lexically_normal().lexically_relative(std::filesystem::path(home).lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

std::optional<std::string> base_file_path(const char* variable, const char* fallback,
                                          const std::string& name, std::string& error) {
  std::string base = absolute_variable(variable);
  if (base.empty()) {
    std::string home = home_folder();
    if (home.empty()) {
      error = std::string("neither ") + variable + " nor HOME names a folder";
      return std::nullopt;
    }
    if (!is_folder(home)) {
      error = missing_home(home);
      return std::nullopt;
    }
    base = home + "/" + fallback;
  }
  return base + "/" + kFolder + "/" + name;
}

}  // namespace

std::optional<std::string> config_file_path(const std::string& name, std::string& error) {
  return base_file_path("XDG_CONFIG_HOME", ".config", name, error);
}

std::optional<std::string> state_file_path(const std::string& name, std::string& error) {
  return base_file_path("XDG_STATE_HOME", ".local/state", name, error);
}

bool make_parent_folders(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  // Lexically normal, so that `..` climbs only the names given: creating
  // "home/../state" would make "home" on the way.
  fs::path folder = fs::path(path).parent_path().lexically_normal();
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (const std::string home = home_folder();
      !home.empty() && within(folder, home) && !is_folder(home)) {
    error = "cannot create the folder " + folder.string() + ": " + missing_home(home);
    return false;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot create the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  // The base directory rules ask for folders that only their owner may enter.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}

}  // namespace host
