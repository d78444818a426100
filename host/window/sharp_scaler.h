// Scaling the 320x200 picture to a window's size so that it stays sharp:
// nearest-neighbour to the largest integer multiple that fits (each pixel a
// block of kx by ky), then bilinear from that to the final size. The result
// is as if the two stages had run one after the other, computed in one pass:
// within a block the blend weight is 0, so only the seams between blocks are
// smoothed and no row ends up one screen line taller than its neighbour.
//
// An exact multiple is pixel doubling (tripling, ...) in plain loops the
// compiler vectorises and row copies; a fractional size blends only its seam
// columns and seam rows. Between frames only the source rows that changed
// need scaling again, and only the output rows they reach need writing.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class SharpScaler {
 public:
  static constexpr int kSourceWidth = 320;
  static constexpr int kSourceHeight = 200;

  // Sets the output size (at least 1 x 1).
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // `source`: 320 x 200 pixels 0x00RRGGBB; `dest`: height rows of `dest_pitch` pixels.
  void scale(const std::uint32_t* source, std::uint32_t* dest, int dest_pitch);

  // As scale, for a `dest` that holds this scaler's output of the previous
  // source, when only the source rows marked in `changed` (200 flags) differ
  // from it, and within them only the source columns `first_column` to
  // `end_column` - 1: writes only the output rows that show one of those rows,
  // and in them only the output columns that show one of those columns. After
  // a resize everything is written. What was written is in written() and
  // written_columns().
  void scale_changed(const std::uint32_t* source, const std::uint8_t* changed, std::uint32_t* dest,
                     int dest_pitch, int first_column = 0, int end_column = kSourceWidth);
  // One flag an output row: written by the last scale_changed.
  const std::vector<std::uint8_t>& written() const { return written_; }
  // The output columns written in those rows, first and one past the last.
  struct ColumnSpan {
    int first = 0, end = 0;
  };
  ColumnSpan written_columns() const { return written_columns_; }

 private:
  struct Tap {
    int a = 0, b = 0;     // source pixels on either side
    std::uint32_t w = 0;  // weight of b, 0 to 256
  };
  static std::vector<Tap> taps(int out, int source);
  // The output columns that show one of source columns c0 to c1 - 1.
  ColumnSpan reach(int c0, int c1) const;
  // Source columns c0 to c1 - 1 of a row, the output columns written_columns_.
  void scale_row(const std::uint32_t* in, std::uint32_t* out, int c0, int c1) const;
  void write_row(int y, std::uint32_t* out) const;
  void scale_whole_rows(const std::uint32_t* source, const std::uint8_t* changed,
                        std::uint32_t* dest, int dest_pitch, int c0, int c1);

  int width_ = 0, height_ = 0;
  // Each source pixel is exactly this many output pixels wide; 0 when the width is a fraction.
  int column_repeat_ = 0;
  // Each source row is exactly this many output rows high; 0 when the height is a fraction.
  int row_repeat_ = 0;
  std::vector<Tap> columns_, rows_;
  // For a fractional width: the source pixel each output pixel shows, and the
  // output pixels that blend two.
  std::vector<std::uint16_t> column_source_;
  std::vector<int> seam_columns_;
  // The source rows scaled horizontally.
  std::vector<std::uint32_t> scaled_rows_;
  bool scaled_valid_ = false;
  std::vector<std::uint8_t> written_;
  ColumnSpan written_columns_;
};

}  // namespace host
