// Pacing for a machine that runs in the gaps between a browser's animation
// frames, where it cannot sleep: after each finished frame the front end asks
// whether to run on or to give the browser its turn until the next animation
// frame. Virtual time is tied to real time through one origin, so the pace
// does not drift whatever the display's refresh rate; a machine that is
// ahead waits, one that is behind runs on but still hands the browser a turn
// now and then, and one far behind (a hidden tab, a stalled page) takes up the
// pace anew instead of rushing to catch up.
#pragma once

#include "platform/clock.h"

namespace host {

class FramePacer {
 public:
  // Behind real time by more than this, the pace is taken up anew.
  static constexpr double kMaxLagMs = 250;
  // Behind real time, the machine still gives the browser its turn after this
  // long, so the page keeps drawing and taking keys.
  static constexpr double kMaxRunMs = 50;

  enum class Step { kRunOn, kYield };

  // A frame was finished at virtual time `virtual_ps`, real time `real_ms`.
  // The first one sets the origin and yields, so that its picture shows at once.
  Step after_frame(double real_ms, pc::Picoseconds virtual_ps);
  // The browser's turn ended: the machine runs again from real time `real_ms`.
  void resumed(double real_ms) { turn_started_ms_ = real_ms; }

  // The real time at which the machine's virtual time `virtual_ps` is due.
  double due_ms(pc::Picoseconds virtual_ps) const;

 private:
  bool started_ = false;
  double origin_real_ms_ = 0;
  pc::Picoseconds origin_ps_ = 0;
  double turn_started_ms_ = 0;
};

}  // namespace host
