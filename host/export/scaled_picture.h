// The picture as the exports write it: the emulated PC's 320x200 picture as
// it is, or, with --export-scale N, N times it in the shape the window shows
// (4:3 as on a VGA monitor, 320x240 for each N, or square pixels, 320x200 for
// each N), each pixel the picture's pixel under its centre
// (host/export/nearest_scaler.h): a scaled export has the frame's colours.
//
// Frames are taken one after another: only the rows and columns that changed
// since the last take are scaled again, and the changed output rows and their
// band of columns are noted, so that a GIF compares and stores only those.
#pragma once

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
  const std::uint8_t* rows = nullptr;  // one flag an output row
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
  // width x height pixels 0x00RRGGBB, row after row.
  const std::uint32_t* pixels() const;
  ChangedArea changed() const;

 private:
  void scale_changed();

  ExportScale scale_;
  FrameRows rows_;
  NearestScaler scaler_;
  std::vector<std::uint32_t> scaled_;
};

// 320x200 pixels 0x00RRGGBB at `scale`, width x height pixels row after row.
std::vector<std::uint32_t> scale_picture(const std::uint32_t* pixels, ExportScale scale);

}  // namespace host
