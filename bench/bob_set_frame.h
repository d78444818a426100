// One frame of the editor's bob set on the machine's video memory, as the
// editor draws it: erase(1), draw, transfer, move, with the write page
// alternating between pages 0 and 1. Shared by the benchmarks that time it.
#pragma once

#include <vector>

#include "lib/SINBOBS.h"
#include "lib/VGA.h"
#include "platform/machine.h"

namespace bench {

// The editor's 12 x 9 ball, as a bob image: 3 bytes per plane row, 9 rows.
inline std::vector<BYTE> ball_image() {
  constexpr BYTE kBall[9][12] = {
      {0, 0, 0, 6, 7, 8, 0, 0, 0, 0, 0, 0},      {0, 4, 6, 8, 10, 10, 10, 8, 0, 0, 0, 0},
      {0, 5, 7, 10, 12, 13, 12, 10, 0, 0, 0, 0}, {2, 5, 8, 10, 13, 15, 13, 10, 8, 0, 0, 0},
      {2, 5, 7, 10, 12, 13, 12, 10, 7, 0, 0, 0}, {1, 4, 6, 8, 10, 10, 10, 8, 6, 0, 0, 0},
      {0, 2, 4, 6, 7, 8, 7, 6, 0, 0, 0, 0},      {0, 1, 2, 4, 5, 5, 5, 4, 0, 0, 0, 0},
      {0, 0, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0},
  };
  std::vector<BYTE> image = {3, 0, 9, 0};
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 9; ++r)
      for (int j = 0; j < 3; ++j) image.push_back(kBall[r][k + 4 * j]);
  return image;
}

// A machine in the tweaked mode with the editor's path values and `bobs` bobs.
class BobSetScene {
 public:
  explicit BobSetScene(WORD bobs) : bobs_(155, 95, 50, 45) {
    machine_.make_current();
    set_graphics_mode();
    bobs_.assign_bitmap(image_.data());
    bobs_.init(0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, bobs);
  }

  // Kept out of line, so that an instruction count can name the frame alone.
  [[gnu::noinline]] void frame() {
    set_write_page(write_page_);
    bobs_.erase(1);
    bobs_.draw();
    bobs_.transfer();
    bobs_.move();
    write_page_ ^= 1;
  }

 private:
  pc::Machine machine_;
  std::vector<BYTE> image_ = ball_image();
  sinus_bobs_2d bobs_;
  BYTE write_page_ = 1;
};

}  // namespace bench
