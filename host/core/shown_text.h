// Outside text (a file or folder name, a key script, a value, an option) as a
// message shows it: nothing in it may act on the terminal or reorder the line.
// Control characters (C0, DEL, C1, raw or UTF-8 encoded), bytes that are no
// valid UTF-8 and the bidirectional controls are escaped; every other
// character is shown as it is. What is shown is printable ASCII and valid
// UTF-8 without those characters, so showing it again changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Which characters a shown text may keep as they are.
enum class ShownCharacters {
  kUnicode,  // a terminal or a page: every character but the escaped ones
  kAscii,    // a text drawn in a font of printable ASCII only: the rest escaped too
};

// The whole text, escaped: "a\x1B]0;b\x07" for a name holding an escape
// sequence, "12\r", "\u202E" for a bidirectional control, "\xFF" for a byte
// that is no UTF-8; "été" and "日本" as they are (escaped as "\u00E9t\u00E9"
// with kAscii).
std::string shown_text(std::string_view text,
                       ShownCharacters characters = ShownCharacters::kUnicode);

// Values longer than this many characters are cut where a message quotes
// them: a line of a file may be long. Names are never cut.
inline constexpr std::size_t kMaxQuoted = 24;

// A value as shown_text shows it, cut after kMaxQuoted characters: "abc",
// "12\r", or "aaaaaaaaaaaaaaaaaaaaaaaa... (5000 characters)".
std::string quoted_text(std::string_view text);

}  // namespace host
