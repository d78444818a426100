/*
 * Makes outside text fit to show by splitting it into units, one decoded character or one stray
 * byte each, and writing each unit as it is or as an escape. Both public functions step through
 * the text by the length of the unit found, so they agree on where characters begin. Every unit is
 * at least one byte long, so the loops always end.
 */
#include "host/core/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// One character of a text: a code point of valid UTF-8, or a single byte
// that begins none.
struct Unit {
  // For an invalid unit this holds the raw byte, which the escape then prints.
  std::uint32_t code_point;
  std::size_t length;
  bool valid;
};

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The character at text[at]: overlong forms, surrogates and code points past
// U+10FFFF are no UTF-8, so their first byte is a unit of its own.
Unit unit_at(std::string_view text, std::size_t at) {
  // The caller keeps at below the text's size; the length test further down relies on it too.
  const auto lead = static_cast<unsigned char>(text[at]);
  const Unit invalid{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // The smallest code point that needs this length: C0h 80h decodes to 0, below 80h, and is
  // refused as overlong.
  std::uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, least = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() - at < length) return invalid;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if (!is_continuation(byte)) return invalid;
    // Each continuation byte adds six bits: C3h A9h gives (3 << 6) | 29h = E9h.
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return invalid;
  return {code_point, length, true};
}

// The controls that reorder the text around them on a terminal or a page.
bool is_bidirectional_control(std::uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_control(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void append_escape(std::string& out, const char* format, std::uint32_t value) {
  // The longest escape, \U and eight digits, takes 10 characters and the closing null.
  char escaped[12];
  std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(value));
  out += escaped;
}

void append_shown(std::string& out, std::string_view text, const Unit& unit,
                  ShownCharacters characters) {
  if (!unit.valid) return append_escape(out, "\\x%02X", unit.code_point);
  switch (unit.code_point) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  const std::uint32_t c = unit.code_point;
  const bool kept = c < 0x80 ? !is_control(c)
                             : characters == ShownCharacters::kUnicode && !is_control(c) &&
                                   !is_bidirectional_control(c);
  if (kept) {
    out += text;
  } else if (c < 0x80) {
    append_escape(out, "\\x%02X", c);
  } else {
    append_escape(out, c <= 0xFFFF ? "\\u%04X" : "\\U%08X", c);
  }
}

}  // namespace

std::string shown_text(std::string_view text, ShownCharacters characters) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Unit unit = unit_at(text, at);
    append_shown(out, text.substr(at, unit.length), unit, characters);
    at += unit.length;
  }
  return out;
}

std::string quoted_text(std::string_view text) {
  std::size_t characters = 0;
  std::size_t cut = text.size();
  // Counting runs on past the cut to give the total. The cut is set only when a 25th character
  // exists, so a text of exactly 24 stays whole, and it falls between characters, never inside
  // one.
  for (std::size_t at = 0; at < text.size(); ++characters) {
    if (characters == kMaxQuoted) cut = at;
    at += unit_at(text, at).length;
  }
  std::string out = shown_text(text.substr(0, cut));
  if (cut < text.size()) out += "... (" + std::to_string(characters) + " characters)";
  return out;
}

}  // namespace host
