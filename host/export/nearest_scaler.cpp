/*
 * Scaling by table lookup: resize works out which source pixel each output pixel shows and, the
 * other way round, where each source pixel's block of output begins. Scaling then goes source row
 * by source row, scaling one output row of each block and copying it to the rest. scale is
 * scale_changed with no change flags, so both share one path. resize must come first, as the
 * tables are empty until then. Each call leaves in written_ and written_columns_ what it wrote,
 * and scale_row reads the columns from there.
 */
#include "host/export/nearest_scaler.h"

#include <algorithm>
#include <cstring>

#include "host/core/repeated_pixels.h"

namespace host {

namespace {

// The source pixel under the centre of each of `out` output pixels: output pixel o's centre
// (o + 1/2) / out of the way across lies in source pixel floor((2o + 1) source / (2 out)).
std::vector<std::uint16_t> sources(int out, int source) {
  std::vector<std::uint16_t> result(static_cast<std::size_t>(out));
  // With 480 rows out of 200, rows 0 to 5 give 200/960, 600/960, 1000/960, 1400/960, 1800/960 and
  // 2200/960, so sources 0, 0, 1, 1, 1, 2.
  for (int o = 0; o < out; ++o)
    result[static_cast<std::size_t>(o)] = static_cast<std::uint16_t>(
        (2 * static_cast<long long>(o) + 1) * source / (2 * static_cast<long long>(out)));
  return result;
}

// For each source pixel and one past the last, the first output pixel that shows it or a
// later one.
std::vector<int> firsts(const std::vector<std::uint16_t>& source_of, int source) {
  std::vector<int> result(static_cast<std::size_t>(source) + 1);
  int o = 0;
  const int out = static_cast<int>(source_of.size());
  // source_of never decreases, so o only moves forward. For sources 0, 0, 1, 1, 1, 2 the entries
  // begin 0, 2, 5. When shrinking, a source pixel that is not shown gets the same entry as the
  // next one, an empty block.
  for (int s = 0; s <= source; ++s) {
    while (o < out && source_of[static_cast<std::size_t>(o)] < s) ++o;
    result[static_cast<std::size_t>(s)] = o;
  }
  return result;
}

}  // namespace

void NearestScaler::resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // A width of 640 gives 2; 480 gives 0, and scale_row then falls back to the column table.
  column_repeat_ = width % kSourceWidth == 0 ? width / kSourceWidth : 0;
  column_source_ = sources(width, kSourceWidth);
  row_source_ = sources(height, kSourceHeight);
  first_column_of_ = firsts(column_source_, kSourceWidth);
  first_row_of_ = firsts(row_source_, kSourceHeight);
  written_.assign(static_cast<std::size_t>(height), 0);
}

template <typename Pixel>
void NearestScaler::scale_row(const Pixel* in, Pixel* out, int c0, int c1) const {
  if (repeat_pixels(in, out, c0, c1, column_repeat_)) return;
  const std::uint16_t* source = column_source_.data();
  for (int x = written_columns_.first; x < written_columns_.end; ++x) out[x] = in[source[x]];
}

template <typename Pixel>
void NearestScaler::scale(const Pixel* source, Pixel* dest) {
  scale_changed<Pixel>(source, nullptr, dest);
}

// `changed` null: every row.
template <typename Pixel>
void NearestScaler::scale_changed(const Pixel* source, const std::uint8_t* changed, Pixel* dest,
                                  int first_column, int end_column) {
  const int c0 = changed != nullptr ? std::clamp(first_column, 0, kSourceWidth) : 0;
  // The end is held at c0 or above, so a reversed range becomes an empty one and nothing is
  // written.
  const int c1 = changed != nullptr ? std::clamp(end_column, c0, kSourceWidth) : kSourceWidth;
  written_columns_ = {first_column_of_[static_cast<std::size_t>(c0)],
                      first_column_of_[static_cast<std::size_t>(c1)]};
  const bool any_column = written_columns_.first < written_columns_.end;
  const std::size_t offset = static_cast<std::size_t>(written_columns_.first);
  const std::size_t bytes =
      static_cast<std::size_t>(written_columns_.end - written_columns_.first) * sizeof *dest;
  for (int y = 0; y < kSourceHeight; ++y) {
    const int top = first_row_of_[static_cast<std::size_t>(y)];
    const int bottom = first_row_of_[static_cast<std::size_t>(y) + 1];
    const bool write = any_column && (changed == nullptr || changed[y]);
    // Set for unwritten rows too, which clears the flags of the call before.
    std::fill(written_.begin() + top, written_.begin() + bottom, static_cast<std::uint8_t>(write));
    if (!write || top == bottom) continue;
    // The first output row of the source row's block is scaled, the others copy it.
    Pixel* out = dest + static_cast<std::ptrdiff_t>(top) * width_;
    scale_row(source + static_cast<std::ptrdiff_t>(y) * kSourceWidth, out, c0, c1);
    // Only the written columns are copied; the rest of each row keeps what dest held.
    for (int j = top + 1; j < bottom; ++j)
      std::memcpy(dest + static_cast<std::ptrdiff_t>(j) * width_ + offset, out + offset, bytes);
  }
}

// The template bodies are in this file alone, so a further pixel type needs its own lines here and
// in the header.
template void NearestScaler::scale(const std::uint8_t*, std::uint8_t*);
template void NearestScaler::scale(const std::uint32_t*, std::uint32_t*);
template void NearestScaler::scale_changed(const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                                           int, int);
template void NearestScaler::scale_changed(const std::uint32_t*, const std::uint8_t*,
                                           std::uint32_t*, int, int);

}  // namespace host
