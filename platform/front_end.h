// The one interface between the machine and whoever shows it.
//
// A front end learns when a frame starts (the moment to press and release the
// keys of that frame) and when its scan is complete, and can ask the machine
// to stop; it never reaches into the program. The window and the headless
// runner are two implementations. A finished frame comes as the adapter
// scanned it: a front end that shows, dumps or records it asks for its RGB
// picture (ScannedFrame::rgb()), which is made then. A front end says at the
// start of each frame whether it will look at it; a frame nobody looks at is
// not scanned into lines, which is all a run that shows nothing costs.
#pragma once

#include <cstdint>

namespace pc {

class Machine;
class ScannedFrame;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Whether frame_finished() will ask for the picture of `frame`.
  virtual bool looks_at(std::uint64_t frame) const {
    (void)frame;
    return true;
  }
  // Line 0 of `frame` is about to be scanned.
  virtual void frame_started(Machine& machine, std::uint64_t frame) {
    (void)machine;
    (void)frame;
  }
  // Line 399 of `frame` has been scanned: `scanned` is what the monitor
  // showed, valid during the call.
  virtual void frame_finished(Machine& machine, std::uint64_t frame, const ScannedFrame& scanned) {
    (void)machine;
    (void)frame;
    (void)scanned;
  }
};

}  // namespace pc
