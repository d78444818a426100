/*
 * Resamples a packed-pixel picture in two passes driven by precomputed tables. resize() builds one
 * table of source pairs and weights per axis and sizes the buffer between the passes, so it has to
 * run before scale(). scale() then stretches each source row to the output width and mixes pairs
 * of those rows into output lines.
 */
#include "host/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// (1 - w/256) a + (w/256) b on each 8-bit channel.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  if (a == b || w == 0) return a;
  // Red and blue share one multiplication: the weights sum to 256, so blue stays below bit 16 and
  // red just fits in 32 bits.
  std::uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8 & 0xFF00FF;
  std::uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8 & 0x00FF00;
  return rb | g;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int out, int source) {
  // The intermediate image is `source` times k wide; output pixel o samples it
  // bilinearly at its centre, and intermediate pixel i shows source pixel i / k.
  int k = std::max(1, out / source);
  int mid = source * k;
  std::vector<Tap> result(static_cast<std::size_t>(out));
  for (int o = 0; o < out; ++o) {
    // For 800 from 320, k is 2 and mid 640: o = 1 gives u = 0.7, inside source pixel 0, so no
    // blend; o = 2 gives u = 1.5, between pixels 0 and 1, so w = 128.
    double u = (o + 0.5) * mid / out - 0.5;
    double base = std::floor(u);
    // At the edges u can fall below 0 or its neighbour reach mid; clamping keeps both indices
    // inside the source.
    int i0 = std::clamp(static_cast<int>(base), 0, mid - 1);
    int i1 = std::clamp(static_cast<int>(base) + 1, 0, mid - 1);
    Tap& t = result[static_cast<std::size_t>(o)];
    t.a = i0 / k;
    t.b = i1 / k;
    t.w = t.a == t.b ? 0 : static_cast<std::uint32_t>(std::lround((u - base) * 256));
    // Rounding can lift the weight to 256, which means b alone; stored as weight 0, it takes the
    // cheap paths in scale().
    if (t.w >= 256) t = {t.b, t.b, 0};
  }
  return result;
}

void SharpScaler::resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  columns_ = taps(width, kSourceWidth);
  rows_ = taps(height, kSourceHeight);
  scaled_rows_.assign(static_cast<std::size_t>(width) * kSourceHeight, 0);
}

void SharpScaler::scale(const std::uint32_t* source, std::uint32_t* dest, int dest_pitch) {
  for (int y = 0; y < kSourceHeight; ++y) {
    const std::uint32_t* in = source + y * kSourceWidth;
    std::uint32_t* out = &scaled_rows_[static_cast<std::size_t>(y) * width_];
    for (int x = 0; x < width_; ++x) {
      const Tap& t = columns_[static_cast<std::size_t>(x)];
      out[x] = blend(in[t.a], in[t.b], t.w);
    }
  }
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    const std::uint32_t* a = &scaled_rows_[static_cast<std::size_t>(t.a) * width_];
    const std::uint32_t* b = &scaled_rows_[static_cast<std::size_t>(t.b) * width_];
    std::uint32_t* out = dest + static_cast<std::ptrdiff_t>(y) * dest_pitch;
    // Weight 0 lets the finished row be copied whole.
    if (t.w == 0) {
      std::memcpy(out, a, static_cast<std::size_t>(width_) * sizeof *out);
    } else {
      for (int x = 0; x < width_; ++x) out[x] = blend(a[x], b[x], t.w);
    }
  }
}

}  // namespace host
