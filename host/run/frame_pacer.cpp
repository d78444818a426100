/*
 * Ties virtual time to real time through a stored origin, and after each frame tells the caller to
 * yield or run on.
 */
#include "host/run/frame_pacer.h"

namespace host {

double FramePacer::due_ms(pc::Picoseconds virtual_ps) const {
  double elapsed_ms = static_cast<double>(virtual_ps - origin_ps_) /
                      static_cast<double>(pc::kPicosecondsPerMillisecond);
  return origin_real_ms_ + elapsed_ms;
}

FramePacer::Step FramePacer::after_frame(double real_ms, pc::Picoseconds virtual_ps) {
  if (!started_ || real_ms > due_ms(virtual_ps) + kMaxLagMs) {
    started_ = true;
    origin_real_ms_ = real_ms;
    origin_ps_ = virtual_ps;
    return Step::kYield;
  }
  // With a frame due at 1020 ms, 1015 yields; 1030 yields only once the turn has lasted 50 ms.
  if (due_ms(virtual_ps) > real_ms) return Step::kYield;
  return real_ms - turn_started_ms_ >= kMaxRunMs ? Step::kYield : Step::kRunOn;
}

}  // namespace host
