#include "host/numbered_file.h"

#include <cstdio>
#include <filesystem>

namespace host {

std::optional<std::string> first_free_name(const std::string& prefix, const std::string& suffix) {
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    std::string name = prefix + number + suffix;
    std::error_code ec;
    // A dangling symbolic link takes its name too: writing through it would create its target.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
  }
  return std::nullopt;
}

}  // namespace host
