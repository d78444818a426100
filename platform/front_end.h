// The one interface between the machine and whoever shows it.
//
// A front end learns when a frame starts (the moment to press and release the
// keys of that frame) and when its picture is complete, and can ask the machine
// to stop; it never reaches into the program. The window and the headless
// runner are two implementations.
#pragma once

#include <cstdint>

namespace pc {

class Machine;
struct Picture;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Line 0 of `frame` is about to be scanned.
  virtual void frame_started(Machine& machine, std::uint64_t frame) {
    (void)machine;
    (void)frame;
  }
  // Line 399 of `frame` has been scanned: `picture` is what the monitor showed.
  virtual void frame_finished(Machine& machine, std::uint64_t frame, const Picture& picture) {
    (void)machine;
    (void)frame;
    (void)picture;
  }
};

}  // namespace pc
