// The picture as the exports write it: the emulated PC's 320x200 picture as
// it is, or, with --export-scale N, N times it in the shape the window shows
// (4:3 as on a VGA monitor, 320x240 for each N, or square pixels, 320x200 for
// each N), each pixel the picture's pixel under its centre
// (host/export/nearest_scaler.h): a scaled export has the frame's colours.
//
// A scanned frame whose rows all show one palette, as the display's do unless
// the palette or the width changed while it was scanned, is kept as its colour
// numbers with that palette, and never turned into RGB; any other frame, and
// a picture given as RGB, as pixels 0x00RRGGBB. Each number is the first index
// of its colour in the palette, so that two numbers are equal exactly when
// their colours are.
//
// Frames are taken one after another: only the rows and columns that changed
// since the last take are scaled again, and the changed output rows and their
// band of columns are noted, so that a GIF compares and stores only those.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/export/frame_rows.h"
#include "host/export/nearest_scaler.h"
#include "host/export/picture_shape.h"
#include "platform/vga/scanned_frame.h"

namespace host {

inline constexpr int kMaxExportScale = 8;

struct ExportScale {
  // 0: the picture as it is, 320x200; 1 to kMaxExportScale: that many times the shape below.
  int factor = 0;
  // The monitor's 4:3 (320x240 a unit), or square pixels (320x200 a unit).
  bool keep_aspect = true;

  bool scaled() const { return factor > 0; }
  int width() const { return scaled() ? kShapeUnitWidth * factor : pc::Picture::kWidth; }
  int height() const {
    return scaled() ? shape_unit_height(keep_aspect) * factor : pc::Picture::kRows;
  }
};

// Which output rows, and which band of columns in them, may differ from the last take.
struct ChangedArea {
  const std::uint8_t* rows = nullptr;  // one flag an output row; null: not known
  int first_column = 0, end_column = 0;
};

class ScaledPicture {
 public:
  explicit ScaledPicture(ExportScale scale);

  void take(const pc::ScannedFrame& frame);
  // A whole RGB picture; the next frame is then taken whole too.
  void take(const pc::Picture& picture);

  int width() const { return scale_.width(); }
  int height() const { return scale_.height(); }
  // Whether the last take is kept as colour numbers (numbers(), palette()) or as pixels().
  bool numbered() const { return numbered_; }
  // width x height pixels 0x00RRGGBB, row after row, when not numbered().
  const std::uint32_t* pixels() const;
  // width x height colour numbers in palette(), row after row, when numbered(): each the
  // first index of its colour.
  const std::uint8_t* numbers() const;
  const pc::RgbPalette& palette() const { return numbers_.palette(); }
  // What may differ from the last scanned frame taken; not known (rows null) when either
  // that or this one was not numbered.
  ChangedArea changed() const;

 private:
  void scale_changed();
  void scale_numbers(bool follows);
  // The frame's indices as the first index of their colour, in the rows and columns that
  // changed, or in all when not `follows` or the palette is another; whether only the
  // changed ones were.
  bool number_by_colour(bool follows);

  ExportScale scale_;
  // Scanned frames' colour numbers; the RGB pictures.
  FrameRows numbers_{FrameRows::Keeps::kIndicesOnly};
  FrameRows rows_;
  NearestScaler scaler_;
  std::vector<std::uint32_t> scaled_;
  std::vector<std::uint8_t> scaled_numbers_;
  // The numbers before scaling, and the first index of each index's colour in the palette
  // they were made for.
  std::vector<std::uint8_t> colour_numbers_ =
      std::vector<std::uint8_t>(std::size_t{pc::Picture::kWidth} * pc::Picture::kRows, 0);
  std::array<std::uint8_t, 256> first_index_{};
  pc::RgbPalette first_index_palette_{};
  bool have_first_index_ = false;
  // Whether every index is the first of its colour (no colour twice in the palette).
  bool indices_are_colours_ = false;
  bool numbered_ = false;
  // Whether the take before the last was numbered: the numbers' changes are from it.
  bool follows_numbered_ = false;
};

// 320x200 pixels 0x00RRGGBB at `scale`, width x height pixels row after row.
std::vector<std::uint32_t> scale_picture(const std::uint32_t* pixels, ExportScale scale);

}  // namespace host
