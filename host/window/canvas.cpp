/*
 * Text becomes one filled square per set glyph pixel, fill cuts each box to the canvas, and blend
 * mixes the colour into each pixel left, so blend relies on fill for its bounds.
 */
#include "host/window/canvas.h"

#include <algorithm>

namespace host {

void Canvas::blend(std::uint32_t& pixel, std::uint32_t rgb, int alpha) const {
  const std::uint32_t a = static_cast<std::uint32_t>(std::clamp(alpha, 0, 255));
  const std::uint32_t da = transparent_ ? pixel >> 24 : 255;
  // The destination's share: its own alpha less what the new colour covers.
  const std::uint32_t keep = da * (255 - a) / 255;
  // On an opaque canvas this comes to 255: black at alpha 176 keeps 79, so a channel of 255 ends
  // at 79.
  const std::uint32_t out_a = a + keep;
  // Both alphas are zero here, and out_a divides below.
  if (out_a == 0) return;
  std::uint32_t out = transparent_ ? out_a << 24 : (pixel & 0xFF000000u);
  for (int shift = 0; shift <= 16; shift += 8) {
    std::uint32_t c = (rgb >> shift) & 0xFF, d = (pixel >> shift) & 0xFF;
    out |= ((c * a + d * keep + out_a / 2) / out_a) << shift;
  }
  pixel = out;
}

void Canvas::fill(Box box, std::uint32_t rgb, int alpha) {
  // A box wholly outside, or of no size, leaves the loops empty.
  int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
  int x1 = std::min(box.x + box.w, width_), y1 = std::min(box.y + box.h, height_);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_;
    for (int x = x0; x < x1; ++x) blend(row[x], rgb, alpha);
  }
}

int Canvas::text(const GlyphFont& font, int x, int y, int scale, std::uint32_t rgb,
                 std::string_view text) {
  for (char c : text) {
    for (int gy = 0; gy < font.height(); ++gy)
      for (int gx = 0; gx < font.width(c); ++gx)
        if (font.pixel(c, gx, gy)) fill({x + gx * scale, y + gy * scale, scale, scale}, rgb, 255);
    x += font.width(c) * scale;
  }
  return x;
}

}  // namespace host
