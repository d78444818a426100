// The host's copy of a font that the library's reader has loaded (the
// editor's morlevan.fnt), for the text the window draws over the picture:
// which pixels of each glyph are set, whatever their colour numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class font;

namespace host {

class GlyphFont {
 public:
  static constexpr int kFirstChar = 32;
  static constexpr int kChars = 95;

  // Copies the glyphs of a loaded font; an empty GlyphFont for one without tables.
  static GlyphFont of(const font& loaded);

  bool empty() const { return height_ == 0; }
  int height() const { return height_; }
  // 0 for a character without a glyph (outside 32 to 126).
  int width(char c) const;
  int text_width(std::string_view text) const;
  // Whether pixel (x, y) of the glyph of `c` is set; false outside it.
  bool pixel(char c, int x, int y) const;

 private:
  static int index(char c);

  int height_ = 0;
  std::array<int, kChars> widths_{};
  std::array<std::vector<std::uint8_t>, kChars> set_{};
};

}  // namespace host
