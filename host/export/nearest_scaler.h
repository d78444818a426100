// Scaling the 320x200 picture for the exports: each output pixel is the
// source pixel under its centre, so a scaled export holds the picture's own
// colours and no others (a palette PNG, a GIF frame in its exact colours).
// Source row s shows as the output rows whose centres fall within it: at 480
// rows each is 2 or 3 rows tall, spread evenly (every 5 rows take 12), as the
// monitor's 4:3 asks. Away from the seams this is the window's picture
// (host/window/sharp_scaler.h); at a seam the window blends the two rows or
// columns, an export takes the nearer one.
//
// Works on any pixel type: colour numbers (8 bits) as well as 0x00RRGGBB.
// Between frames only the source rows that changed need scaling again, and
// only the output rows they reach need writing.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class NearestScaler {
 public:
  static constexpr int kSourceWidth = 320;
  static constexpr int kSourceHeight = 200;

  // Sets the output size (at least 1 x 1).
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // The source row that output row y shows, and the source column of output column x.
  int source_row(int y) const { return row_source_[static_cast<std::size_t>(y)]; }
  int source_column(int x) const { return column_source_[static_cast<std::size_t>(x)]; }

  // `source`: 320 x 200 pixels; `dest`: width x height pixels, row after row.
  template <typename Pixel>
  void scale(const Pixel* source, Pixel* dest);
  // As scale, for a `dest` that holds this scaler's output of the previous
  // source, when only the source rows marked in `changed` (200 flags) differ
  // from it, and within them only the source columns `first_column` to
  // `end_column` - 1: writes only the output rows that show one of those rows,
  // and in them only the output columns that show one of those columns. What
  // was written is in written() and written_columns().
  template <typename Pixel>
  void scale_changed(const Pixel* source, const std::uint8_t* changed, Pixel* dest,
                     int first_column = 0, int end_column = kSourceWidth);

  // One flag an output row: written by the last scale or scale_changed.
  const std::vector<std::uint8_t>& written() const { return written_; }
  // The output columns written in those rows, first and one past the last.
  struct ColumnSpan {
    int first = 0, end = 0;
  };
  ColumnSpan written_columns() const { return written_columns_; }

 private:
  // Source columns c0 to c1 - 1 of a source row into an output row.
  template <typename Pixel>
  void scale_row(const Pixel* in, Pixel* out, int c0, int c1) const;

  int width_ = 0, height_ = 0;
  // Each source pixel is exactly this many output pixels wide; 0 when the width is a fraction.
  int column_repeat_ = 0;
  std::vector<std::uint16_t> column_source_, row_source_;
  // The first output column (row) that shows source column (row) c, for c from 0 to 320
  // (200): 321 (201) entries, the last the width (height).
  std::vector<int> first_column_of_, first_row_of_;
  std::vector<std::uint8_t> written_;
  ColumnSpan written_columns_;
};

extern template void NearestScaler::scale(const std::uint8_t*, std::uint8_t*);
extern template void NearestScaler::scale(const std::uint32_t*, std::uint32_t*);
extern template void NearestScaler::scale_changed(const std::uint8_t*, const std::uint8_t*,
                                                  std::uint8_t*, int, int);
extern template void NearestScaler::scale_changed(const std::uint32_t*, const std::uint8_t*,
                                                  std::uint32_t*, int, int);

}  // namespace host
