// A piece of outside text as a message shows it: control characters and
// other bytes outside printable ASCII escaped (a carriage return at the end
// of a value is "\r", not an invisible culprit), and a long text cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Texts longer than this are cut in messages: a line of a file may be long.
inline constexpr std::size_t kMaxQuoted = 24;

// "abc", "12\r", or "aaaaaaaaaaaaaaaaaaaaaaaa... (5000 characters)".
std::string quoted_text(std::string_view text);

}  // namespace host
