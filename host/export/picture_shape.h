// The shape the picture is shown in, one unit of it: the emulated PC's 320x200
// as a VGA monitor shows it, 4:3 (320x240), or with square pixels (320x200).
// The window is a whole multiple of it where it can be, and the exports at
// --export-scale N are N of it.
#pragma once

#include "platform/vga/scanned_frame.h"

namespace host {

inline constexpr int kShapeUnitWidth = pc::Picture::kWidth;

constexpr int shape_unit_height(bool keep_aspect) {
  return keep_aspect ? pc::Picture::kRows * 6 / 5 : pc::Picture::kRows;
}

}  // namespace host
