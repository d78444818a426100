// The window's 320x200 picture, taken from each scanned frame row by row.
//
// A row is turned into RGB only when its colour indices, its width or the
// colours they stand for changed since the last frame, and then only across
// the columns that changed; the rows that changed and the band of columns
// that holds every change are noted, so that the window scales and sends only
// those. A frame of bobs changes a band of rows and columns in the middle;
// the rest of the picture is never converted again.
//
// A FrameRows made to keep colour numbers only keeps the rows' colour indices
// and notes their changes the same way, turning nothing into RGB: the GIF
// writer stores a frame of one palette as its numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga/scanned_frame.h"

namespace host {

class FrameRows {
 public:
  static constexpr int kWidth = pc::Picture::kWidth;
  static constexpr int kRows = pc::Picture::kRows;

  enum class Keeps : unsigned char { kRgb, kIndicesOnly };
  explicit FrameRows(Keeps keeps = Keeps::kRgb) : makes_rgb_(keeps == Keeps::kRgb) {}

  // Takes the rows of a kept frame: lines 0, 2, ..., 398, the first scan of each.
  void take(const pc::ScannedFrame& frame);
  // Takes a whole RGB picture; the next frame is then taken whole too.
  void take(const pc::Picture& picture);

  // 320 x 200 pixels 0x00RRGGBB (black in a FrameRows that keeps indices only).
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  // Whether every row of the last frame taken shows all 320 pixels in one palette: then
  // indices() and palette() are its picture. Told only by a FrameRows that keeps indices only.
  bool one_palette() const { return one_palette_; }
  // 320 x 200 colour indices of the last frame taken, in palette() when one_palette().
  const std::vector<std::uint8_t>& indices() const { return indices_; }
  const pc::RgbPalette& palette() const { return palettes_.front(); }
  // One flag a row: changed by the last take.
  const std::uint8_t* changed_rows() const { return changed_.data(); }
  // The columns that hold every change of the last take, first and one past the last
  // (first == end when nothing changed).
  int first_changed_column() const { return first_column_; }
  int end_changed_column() const { return end_column_; }
  // The columns that changed in row y, first and one past the last, when it changed (kept by a
  // FrameRows that keeps indices only).
  struct Span {
    int first = 0, end = 0;
  };
  Span changed_columns(int y) const { return spans_[static_cast<std::size_t>(y)]; }
  // Pixels turned into RGB from indices so far.
  std::uint64_t pixels_converted() const { return converted_; }

 private:
  static constexpr int kNoPalette = -1;
  template <bool kMakesRgb>
  void take_rows(const pc::ScannedFrame& frame);
  // The slot in palettes_ of the colours `view` shows, added if new this frame.
  int slot_of(const pc::ScannedFrame::LineView& view);
  bool same_colours(int old_slot, int new_slot);
  void note_change(int y, int x0, int x1);

  std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(kWidth * kRows, 0);
  std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(kWidth * kRows, 0);
  std::array<int, kRows> widths_{};
  std::array<std::uint8_t, kRows> changed_{};
  std::array<Span, kRows> spans_{};
  // The colours of the last frame's rows and of this frame's, a slot each
  // distinct palette, and the slot of each row.
  std::vector<pc::RgbPalette> palettes_, next_palettes_;
  std::vector<const pc::RgbPalette*> next_sources_;
  std::array<int, kRows> slots_{}, next_slots_{};
  // The last comparison of two slots, which is asked again for nearly every row.
  int compared_old_ = kNoPalette, compared_new_ = kNoPalette;
  bool compared_same_ = false;
  bool valid_ = false;
  bool makes_rgb_;
  bool one_palette_ = false;
  int first_column_ = 0, end_column_ = 0;
  std::uint64_t converted_ = 0;
};

}  // namespace host
