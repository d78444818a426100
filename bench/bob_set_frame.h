// One frame of the editor's bob set on the machine's video memory, as the
// editor draws it: erase(1), draw, transfer, move, with the write page
// alternating between pages 0 and 1. Shared by the benchmarks that time it.
#pragma once

#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "lib/SINBOBS.h"
#include "lib/VGA.h"
#include "platform/machine.h"

namespace bench {

// A machine in the tweaked mode with the editor's path values and `bobs` bobs.
class BobSetScene {
 public:
  explicit BobSetScene(WORD bobs) : bobs_(155, 95, 50, 45) {
    machine_.make_current();
    set_graphics_mode();
    bobs_.assign_bitmap(lpBitmap);  // the editor's own ball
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
  sinus_bobs_2d bobs_;
  BYTE write_page_ = 1;
};

}  // namespace bench
