/*
 * Steps the bobs' angles through their motion and gives the result as positions, CSV text or a
 * file. Values 0 to 7 set the start angles, 8 to 11 are the steps per frame and the last is the
 * number of bobs. The period is found first, because it fixes how many frames of positions are
 * computed; the CSV functions build on those. The pixel test at the end uses none of this and
 * reads only a scanned frame.
 */
#include "host/export/bob_path.h"

#include <algorithm>

#include "host/core/atomic_file.h"
#include "lib/STD.h"

namespace host {

namespace {

WORD word(const ParameterValues& values, int index) {
  return static_cast<WORD>(values[static_cast<std::size_t>(index)]);
}

void step(angle_2d* angles, WORD count, const ParameterValues& v) {
  add_angles(angles, count, word(v, 8), word(v, 9), word(v, 10), word(v, 11));
}

}  // namespace

std::uint64_t motion_period(const ParameterValues& values) {
  // Every term comes round within 360 steps (its period divides 360), from any angle alike.
  const angle_2d start{0, 0, 0, 0};
  // One set of angles is enough, since a step takes the same four amounts for the whole set of
  // bobs.
  angle_2d angle = start;
  std::uint64_t frames = 0;
  // Tested after the step, so four steps of 0 give 1, not 0. Steps of 90, 120, 0 and 0 come round
  // after 4, 3, 1 and 1 frames, so together after 12.
  do {
    step(&angle, 1, values);
    ++frames;
  } while (angle.x1 != start.x1 || angle.x2 != start.x2 || angle.y1 != start.y1 ||
           angle.y2 != start.y2);
  return frames;
}

std::vector<std::vector<bob_2d>> path_positions(const ParameterValues& values,
                                                const PathGeometry& geometry) {
  const WORD count = word(values, kParameterCount - 1);
  std::vector<angle_2d> angles(count);
  init_angles(angles.data(), count, word(values, 0), word(values, 1), word(values, 2),
              word(values, 3), word(values, 4), word(values, 5), word(values, 6), word(values, 7));
  const std::uint64_t period = motion_period(values);
  std::vector<std::vector<bob_2d>> frames(period, std::vector<bob_2d>(count));
  for (std::uint64_t k = 0; k < period; ++k) {
    // Frame 0 keeps the start angles; the last frame stands one step short of them, so a loop
    // repeats no frame.
    if (k > 0) step(angles.data(), count, values);
    calculate_bobs(angles.data(), iSin_Table, frames[k].data(), count, geometry.x_origin,
                   geometry.y_origin, geometry.x_swing, geometry.y_swing);
  }
  return frames;
}

std::string path_csv(const ParameterValues& values, const PathGeometry& geometry) {
  std::string csv = "frame,bob,x,y\n";
  const std::vector<std::vector<bob_2d>> frames = path_positions(values, geometry);
  for (std::size_t k = 0; k < frames.size(); ++k)
    for (std::size_t i = 0; i < frames[k].size(); ++i)
      csv += std::to_string(k) + ',' + std::to_string(i) + ',' + std::to_string(frames[k][i].x) +
             ',' + std::to_string(frames[k][i].y) + '\n';
  return csv;
}

bool write_path_csv(const std::string& path, const ParameterValues& values,
                    const PathGeometry& geometry, std::string& error) {
  const std::string csv = path_csv(values, geometry);
  return write_file_atomically(path, csv.data(), csv.size(), error);
}

bool shows_bobs(const pc::ScannedFrame& frame, int least_x) {
  for (int y = 0; y < pc::Picture::kRows; ++y) {
    const pc::ScannedFrame::LineView view = frame.line_view(pc::Picture::line_of_row(y));
    // A negative least_x (origin 100 and swing 60 give -20) starts at column 0. Colour numbers are
    // tested, not colours: a number other than 0 counts even where its palette makes it black.
    for (int x = std::max(least_x, 0); x < view.width; ++x)
      if (view.indices[x] != 0) return true;
  }
  return false;
}

}  // namespace host
