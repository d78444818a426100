// Names for the files the window writes on a key (screenshots, recordings,
// values): PREFIX, a four-digit number and SUFFIX, the first number from 1 on
// whose name no file in the folder has yet.
#pragma once

#include <optional>
#include <string>

namespace host {

inline constexpr int kMaxFileNumber = 9999;

// "morlevan-0001.png" for ("morlevan-", ".png") in a folder without one; none
// once all 9,999 are taken.
std::optional<std::string> first_free_name(const std::string& prefix, const std::string& suffix);

}  // namespace host
