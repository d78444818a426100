// The path of the bobs as numbers, computed by the library's own path
// arithmetic (lib/SINBOBSX.h) from the 13 start values: how many frames the
// motion takes to come round (--loop), the position of every bob in each of
// them (--export-path), and whether a frame shows bobs at all (where --loop
// starts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/parameters.h"
#include "lib/SINBOBSX.h"
#include "platform/vga/scanned_frame.h"

namespace host {

// The centre and swing of the bob set the path belongs to.
struct PathGeometry {
  WORD x_origin = 0, y_origin = 0, x_swing = 0, y_swing = 0;
  // The set's least x: no bob stands left of it.
  int least_x() const { return static_cast<int>(x_origin) - 2 * static_cast<int>(x_swing); }
};

// The smallest number of frames after which the four angles of every bob are where they
// were, as the library's per-frame step moves them: 1 to 360 (the steps 1, 2, 3 and 4 take
// 360; steps of 0 or 360 leave their term where it is).
std::uint64_t motion_period(const ParameterValues& values);

// The frames --loop records: one period, or two in a GIF when the period is an odd number of
// frames (a GIF keeps every other frame: an odd period would end on a frame held for one frame
// and start again on the next, a jolt at every turn; two periods end and start as any two
// frames do).
inline std::uint64_t loop_frames(const ParameterValues& values, bool gif) {
  const std::uint64_t period = motion_period(values);
  return period % 2 == 1 && gif ? 2 * period : period;
}

// The positions where the set built from `values` draws its bobs in frame k of its motion
// (frame 0: the start positions): one period of frames, wNumber_Of_Bobs a frame.
std::vector<std::vector<bob_2d>> path_positions(const ParameterValues& values,
                                                const PathGeometry& geometry);

// The CSV of one period: a header "frame,bob,x,y", then a row a bob a frame.
std::string path_csv(const ParameterValues& values, const PathGeometry& geometry);
// Writes path_csv beside `path` and renames it into place; false with the reason, naming
// the file, in `error`.
bool write_path_csv(const std::string& path, const ParameterValues& values,
                    const PathGeometry& geometry, std::string& error);

// Whether the frame shows a pixel of a colour other than 0 at or right of `least_x` in any
// row: where the bobs are, right of the editor's column.
bool shows_bobs(const pc::ScannedFrame& frame, int least_x);

}  // namespace host
