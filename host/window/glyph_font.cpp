/*
 * Copies a loaded font's glyphs into one byte per pixel, row by row, so that later lookups no
 * longer touch the loaded font's tables.
 */
#include "host/window/glyph_font.h"

#include "lib/FONT.h"

namespace host {

int GlyphFont::index(char c) {
  int k = static_cast<unsigned char>(c) - kFirstChar;
  return k >= 0 && k < kChars ? k : -1;
}

GlyphFont GlyphFont::of(const font& loaded) {
  GlyphFont f;
  // Returning before the height is set is what makes empty() true.
  if (loaded.lpFont_Data == nullptr || loaded.lpFont_Width == nullptr) return f;
  f.height_ = loaded.bFont_Height;
  for (int k = 0; k < kChars; ++k) {
    f.widths_[k] = loaded.lpFont_Width[k];
    const BYTE* glyph = loaded.lpFont_Data[k];
    std::size_t size = static_cast<std::size_t>(f.widths_[k]) * f.height_;
    f.set_[k].resize(size);
    // A glyph without data keeps its width and stays blank, since resize has zeroed its pixels.
    for (std::size_t i = 0; i < size && glyph != nullptr; ++i) f.set_[k][i] = glyph[i] != 0;
  }
  return f;
}

int GlyphFont::width(char c) const {
  int k = index(c);
  return k < 0 ? 0 : widths_[k];
}

int GlyphFont::text_width(std::string_view text) const {
  int w = 0;
  for (char c : text) w += width(c);
  return w;
}

bool GlyphFont::pixel(char c, int x, int y) const {
  int k = index(c);
  // Keeps x from running on into the next row's bytes.
  if (k < 0 || x < 0 || y < 0 || x >= widths_[k] || y >= height_) return false;
  return set_[k][static_cast<std::size_t>(y) * widths_[k] + x] != 0;
}

}  // namespace host
