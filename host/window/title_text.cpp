#include "host/window/title_text.h"

#include <cstdint>

namespace host {

namespace {

constexpr char32_t kEnDash = 0x2013;
constexpr char32_t kEmDash = 0x2014;
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character that starts at `at`, and where the next one starts; kNoCharacter (and one
// byte on) for a byte that starts no well-formed sequence.
char32_t next_character(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kNoCharacter;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[at + i]);
    if ((byte & 0xC0) != 0x80) {
      ++at;
      return kNoCharacter;
    }
    c = (c << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++at;
    return kNoCharacter;
  }
  at += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

std::string latin1_title(std::string_view utf8) {
  std::string latin1;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next_character(utf8, at);
    if (c <= 0xFF)
      latin1 += static_cast<char>(c);
    else if (c == kEnDash || c == kEmDash)
      latin1 += '-';
    else
      latin1 += '?';
  }
  return latin1;
}

}  // namespace host
