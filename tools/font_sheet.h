// The glyph sheet: a font as plain text that a person can read and edit.
//
// A sheet gives the glyph height, a legend that makes one printable character
// stand for each colour number, and one block per character: a header line
// naming the character and its width, then one row line per pixel row, the
// row's symbols between two bars. Every font file has a sheet: a font that
// uses more colours than there are symbols is written with two hex digits per
// pixel instead of a legend. Printing a font and parsing the text gives back
// the same font, and printing is deterministic, so sheet -> font -> sheet
// gives back the same text.
//
//   # comment
//   height 8
//   colour . 0
//   colour 1 16
//   glyph 'A' width 6
//   |.11...|
//   ...
//
// or, instead of the colour lines, "pixels hex" and rows such as |00107F|.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace font_sheet {

inline constexpr int kFirstChar = 32;
inline constexpr int kNumberOfChars = 95;

// A font as the file holds it: glyph k belongs to code 32 + k and has
// widths[k] * height bytes, row by row, one colour number per pixel.
struct FontData {
  std::uint8_t height = 0;
  std::array<std::uint8_t, kNumberOfChars> widths{};
  std::array<std::vector<std::uint8_t>, kNumberOfChars> glyphs;

  bool operator==(const FontData&) const = default;
};

// Reads a sheet; none for a malformed one, with its first fault in `error` as
// "NAME:LINE: what is wrong", `name` naming the sheet.
std::optional<FontData> parse(std::string_view text, const std::string& name, std::string& error);

// The sheet of a font, in the one form that parse and print agree on.
std::string print(const FontData& font);

}  // namespace font_sheet
