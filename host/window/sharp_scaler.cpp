/*
 * Scales the picture with tables that resize works out once for each output size: two source
 * pixels and a weight for each output column and row. Columns are done first, then rows. When the
 * height is an exact multiple the rows go straight into `dest`; otherwise they pass through
 * scaled_rows_, which keeps unchanged rows from one frame to the next. resize must come before the
 * first scaling, and written_columns_ must be set before scale_row or write_row runs, since both
 * take their span from it.
 */
#include "host/window/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/core/repeated_pixels.h"

namespace host {

namespace {

// (1 - w/256) a + (w/256) b on each 8-bit channel; exact a for w = 0 or a = b.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // Red and blue share one multiplication: with w at most 256 the blue sum is at most 255 * 256 =
  // 65280, which stays below bit 16 and so never carries into red. The shift binds tighter than
  // the mask, which then drops the fractions. Blending 0 and 255 with w = 64 gives 16320 >> 8 =
  // 63.
  std::uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8 & 0xFF00FF;
  std::uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8 & 0x00FF00;
  return rb | g;
}

// blend over a whole row, a byte a channel in 16-bit arithmetic, which vectorises; for
// 0 < w < 256 every sum fits 16 bits and the result is blend's, pixel for pixel.
void blend_row(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int width,
               std::uint32_t w) {
  const auto* __restrict a8 = reinterpret_cast<const std::uint8_t*>(a);
  const auto* __restrict b8 = reinterpret_cast<const std::uint8_t*>(b);
  auto* __restrict out8 = reinterpret_cast<std::uint8_t*>(out);
  const auto wa = static_cast<std::uint16_t>(256 - w), wb = static_cast<std::uint16_t>(w);
  const int bytes = width * 4;
  for (int i = 0; i < bytes; ++i)
    out8[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a8[i] * wa + b8[i] * wb) >> 8);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int out, int source) {
  // The intermediate image is `source` times k wide; output pixel o samples it
  // bilinearly at its centre, and intermediate pixel i shows source pixel i / k.
  int k = std::max(1, out / source);
  int mid = source * k;
  std::vector<Tap> result(static_cast<std::size_t>(out));
  for (int o = 0; o < out; ++o) {
    // For 800 from 320, k is 2 and mid 640. Output 1 has u = 0.7, between intermediate pixels 0
    // and 1, both of source pixel 0, so its weight is 0. Output 2 has u = 1.5, between 1 and 2,
    // and blends source pixels 0 and 1 with w = 128.
    double u = (o + 0.5) * mid / out - 0.5;
    double base = std::floor(u);
    int i0 = std::clamp(static_cast<int>(base), 0, mid - 1);
    int i1 = std::clamp(static_cast<int>(base) + 1, 0, mid - 1);
    Tap& t = result[static_cast<std::size_t>(o)];
    t.a = i0 / k;
    t.b = i1 / k;
    t.w = t.a == t.b ? 0 : static_cast<std::uint32_t>(std::lround((u - base) * 256));
    // A fraction that rounds up to 256 is b alone. Stored as weight 0 it takes the plain copy, and
    // a nonzero weight stays within the 1 to 255 that blend_row needs.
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
  column_repeat_ = width % kSourceWidth == 0 ? width / kSourceWidth : 0;
  row_repeat_ = height % kSourceHeight == 0 ? height / kSourceHeight : 0;
  column_source_.assign(static_cast<std::size_t>(width), 0);
  seam_columns_.clear();
  for (int x = 0; x < width; ++x) {
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    column_source_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(t.a);
    if (t.w != 0) seam_columns_.push_back(x);
  }
  scaled_rows_.assign(static_cast<std::size_t>(width) * kSourceHeight, 0);
  // Rows scaled for the old size are of no use now; this makes the next scale_changed do a full
  // scale.
  scaled_valid_ = false;
  written_.assign(static_cast<std::size_t>(height), 0);
}

SharpScaler::ColumnSpan SharpScaler::reach(int c0, int c1) const {
  if (c0 <= 0 && c1 >= kSourceWidth) return {0, width_};
  if (column_repeat_ != 0) return {c0 * column_repeat_, c1 * column_repeat_};
  ColumnSpan span{width_, 0};
  auto shows = [c0, c1](int c) { return c >= c0 && c < c1; };
  for (int x = 0; x < width_; ++x) {
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    // b counts only with a nonzero weight, as it can name a neighbour that is not shown. At width
    // 800, source column 1 alone gives the span 2 to 6: outputs 2, 4 and 5 blend it and output 3
    // copies it.
    if (shows(t.a) || (t.w != 0 && shows(t.b))) {
      span.first = std::min(span.first, x);
      span.end = x + 1;
    }
  }
  // When the picture is shrunk, a source column may be shown by no output column; the span is then
  // empty.
  return span.first < span.end ? span : ColumnSpan{};
}

void SharpScaler::scale_row(const std::uint32_t* in, std::uint32_t* out, int c0, int c1) const {
  if (repeat_pixels(in, out, c0, c1, column_repeat_)) return;
  const std::uint16_t* source = column_source_.data();
  const ColumnSpan span = written_columns_;
  for (int x = span.first; x < span.end; ++x) out[x] = in[source[x]];
  // Seams overwrite the plain copy made above. Either pixel of a seam may lie outside c0 to c1 -
  // 1, so `in` must be a complete row.
  for (int x : seam_columns_) {
    if (x < span.first || x >= span.end) continue;
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    out[x] = blend(in[t.a], in[t.b], t.w);
  }
}

void SharpScaler::write_row(int y, std::uint32_t* out) const {
  const Tap& t = rows_[static_cast<std::size_t>(y)];
  const ColumnSpan span = written_columns_;
  const std::size_t offset = static_cast<std::size_t>(span.first);
  const std::uint32_t* a = &scaled_rows_[static_cast<std::size_t>(t.a) * width_ + offset];
  if (t.w == 0) {
    std::memcpy(out + offset, a, static_cast<std::size_t>(span.end - span.first) * sizeof *out);
    return;
  }
  blend_row(a, &scaled_rows_[static_cast<std::size_t>(t.b) * width_ + offset], out + offset,
            span.end - span.first, t.w);
}

// An exact multiple of rows: each source row is scaled straight into the first output row of
// its block and copied to the others. `changed` null: every row.
void SharpScaler::scale_whole_rows(const std::uint32_t* source, const std::uint8_t* changed,
                                   std::uint32_t* dest, int dest_pitch, int c0, int c1) {
  const ColumnSpan span = written_columns_;
  const std::size_t bytes = static_cast<std::size_t>(span.end - span.first) * sizeof *dest;
  for (int y = 0; y < kSourceHeight; ++y) {
    const bool write = changed == nullptr || changed[y];
    // With a row_repeat_ of 3, source row 10 sets the flags of output rows 30 to 32, to 0 as well
    // as to 1, so no flag is left from the previous frame.
    std::fill_n(written_.begin() + static_cast<std::ptrdiff_t>(y) * row_repeat_, row_repeat_,
                static_cast<std::uint8_t>(write));
    if (!write) continue;
    std::uint32_t* out = dest + static_cast<std::ptrdiff_t>(y) * row_repeat_ * dest_pitch;
    scale_row(source + y * kSourceWidth, out, c0, c1);
    for (int j = 1; j < row_repeat_; ++j)
      std::memcpy(out + static_cast<std::ptrdiff_t>(j) * dest_pitch + span.first, out + span.first,
                  bytes);
  }
}

void SharpScaler::scale(const std::uint32_t* source, std::uint32_t* dest, int dest_pitch) {
  written_columns_ = {0, width_};
  if (row_repeat_ != 0) {
    scale_whole_rows(source, nullptr, dest, dest_pitch, 0, kSourceWidth);
    // scaled_rows_ was not filled here; the flag records that `dest` holds a full picture, which
    // is all the whole-row path builds on.
    scaled_valid_ = true;
    return;
  }
  for (int y = 0; y < kSourceHeight; ++y)
    scale_row(source + y * kSourceWidth, &scaled_rows_[static_cast<std::size_t>(y) * width_], 0,
              kSourceWidth);
  scaled_valid_ = true;
  for (int y = 0; y < height_; ++y)
    write_row(y, dest + static_cast<std::ptrdiff_t>(y) * dest_pitch);
  std::fill(written_.begin(), written_.end(), 1);
}

void SharpScaler::scale_changed(const std::uint32_t* source, const std::uint8_t* changed,
                                std::uint32_t* dest, int dest_pitch, int first_column,
                                int end_column) {
  if (!scaled_valid_) return scale(source, dest, dest_pitch);
  const int c0 = std::clamp(first_column, 0, kSourceWidth);
  // Clamping from c0 turns a reversed range into an empty one.
  const int c1 = std::clamp(end_column, c0, kSourceWidth);
  written_columns_ = reach(c0, c1);
  if (written_columns_.first >= written_columns_.end) {
    std::fill(written_.begin(), written_.end(), 0);
    return;
  }
  if (row_repeat_ != 0) return scale_whole_rows(source, changed, dest, dest_pitch, c0, c1);
  // All changed rows are rescaled before any output is written, because an output row may blend
  // two of them, or a changed one with one kept from an earlier frame.
  for (int y = 0; y < kSourceHeight; ++y)
    if (changed[y])
      scale_row(source + y * kSourceWidth, &scaled_rows_[static_cast<std::size_t>(y) * width_], c0,
                c1);
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    // At height 500, output row 2 is half source row 0 and half row 1, so a change in either one
    // rewrites it.
    bool write = changed[t.a] || (t.w != 0 && changed[t.b]);
    written_[static_cast<std::size_t>(y)] = write;
    if (write) write_row(y, dest + static_cast<std::ptrdiff_t>(y) * dest_pitch);
  }
}

}  // namespace host
