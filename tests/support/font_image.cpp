/*
 * Copies a font's height, widths and glyph bytes from a FontImage into newly allocated tables of a
 * library font, and back.
 */
#include "tests/support/font_image.h"

#include <algorithm>

namespace test_support {

void install(font& Font, const FontImage& image) {
  Font.bFont_Height = image.height;
  Font.lpFont_Width = new BYTE[kFontChars];
  Font.lpFont_Data = new BYTE*[kFontChars];
  for (int k = 0; k < kFontChars; ++k) {
    Font.lpFont_Width[k] = image.widths[k];
    Font.lpFont_Data[k] = new BYTE[image.size(k)];
    std::copy(image.glyphs[k].begin(), image.glyphs[k].end(), Font.lpFont_Data[k]);
  }
}

FontImage image_of(const font& Font) {
  FontImage image;
  image.height = Font.bFont_Height;
  for (int k = 0; k < kFontChars; ++k) {
    // The width, like the height above, must be in place before size(k) multiplies them on the
    // next line.
    image.widths[k] = Font.lpFont_Width[k];
    image.glyphs[k].assign(Font.lpFont_Data[k], Font.lpFont_Data[k] + image.size(k));
  }
  return image;
}

}  // namespace test_support
