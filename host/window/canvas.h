// Drawing the host's own marks over a picture already in a window's pixels:
// translucent boxes and text in a GlyphFont, each glyph pixel a square of
// `scale` window pixels. Pixels are 0xAARRGGBB. On an opaque canvas (a window
// surface) the colour channels are blended and the top byte is left alone; on
// a transparent one (a layer drawn over the picture later) the alpha is
// composited too. Everything is clipped to the canvas.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/window/glyph_font.h"

namespace host {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Canvas {
 public:
  // `pitch` in pixels, at least `width`.
  Canvas(std::uint32_t* pixels, int width, int height, int pitch, bool transparent)
      : pixels_(pixels), width_(width), height_(height), pitch_(pitch), transparent_(transparent) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // `rgb` at `alpha` (0 to 255) over the box.
  void fill(Box box, std::uint32_t rgb, int alpha);
  // The text with its top-left corner at (x, y); returns the x after it.
  int text(const GlyphFont& font, int x, int y, int scale, std::uint32_t rgb,
           std::string_view text);

 private:
  void blend(std::uint32_t& pixel, std::uint32_t rgb, int alpha) const;

  std::uint32_t* pixels_;
  int width_, height_, pitch_;
  bool transparent_;
};

}  // namespace host
