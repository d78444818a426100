// Pacing virtual time to real time, for the window and the web page. Virtual
// time is tied to real time through one origin, so the pace does not drift
// whatever the display's refresh rate; a machine that is ahead waits, and one
// far behind (a window dragged, a machine suspended, a hidden tab) takes up
// the pace anew instead of rushing to catch up.
//
// The window sleeps after each finished frame until it is due. The web page
// runs in the gaps between a browser's animation frames, where it cannot
// sleep: after each finished frame it asks whether to run on or to give the
// browser its turn until the next animation frame; behind, the machine runs
// on but still hands the browser a turn now and then.
//
// Slow motion is a slowdown: each virtual second then takes that many real
// seconds. A change of it holds the frame it is made at where it was due, so
// the picture neither jumps nor stalls.
//
// The pacer is all in this header: the window module, which takes from the
// program only what the program itself uses, has it so without a copy.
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
  Step after_frame(double real_ms, pc::Picoseconds virtual_ps) {
    Step step = would_yield(real_ms, virtual_ps) ? Step::kYield : Step::kRunOn;
    take_up_pace(real_ms, virtual_ps);
    return step;
  }
  // Whether a frame finished at virtual time `virtual_ps`, real time `real_ms`,
  // would give the browser its turn; changes nothing. The page asks it ahead,
  // so that only the frames it will draw are scanned.
  bool would_yield(double real_ms, pc::Picoseconds virtual_ps) const {
    if (!started_ || real_ms > due_ms(virtual_ps) + kMaxLagMs) return true;
    return due_ms(virtual_ps) > real_ms || real_ms - turn_started_ms_ >= kMaxRunMs;
  }
  // The browser's turn ended: the machine runs again from real time `real_ms`.
  void resumed(double real_ms) { turn_started_ms_ = real_ms; }

  // For a front end that sleeps: a frame was finished at virtual time `virtual_ps`, real
  // time `real_ms`; returns the real time to sleep until, `real_ms` itself when the machine
  // is not ahead. The first frame sets the origin.
  double sleep_until_ms(double real_ms, pc::Picoseconds virtual_ps) {
    if (take_up_pace(real_ms, virtual_ps)) return real_ms;
    double due = due_ms(virtual_ps);
    return due > real_ms ? due : real_ms;
  }
  // From virtual time `virtual_ps` on (the last frame finished), each virtual second takes
  // `slowdown` real seconds.
  void set_slowdown(int slowdown, pc::Picoseconds virtual_ps) {
    if (slowdown == slowdown_) return;
    if (started_) {
      origin_real_ms_ = due_ms(virtual_ps);
      origin_ps_ = virtual_ps;
    }
    slowdown_ = slowdown;
  }
  int slowdown() const { return slowdown_; }

  // Real time went on while virtual time stood (a pause): the next frame sets the origin.
  void restart() { started_ = false; }

  // The real time at which the machine's virtual time `virtual_ps` is due.
  double due_ms(pc::Picoseconds virtual_ps) const {
    double elapsed_ms = static_cast<double>(virtual_ps - origin_ps_) /
                        static_cast<double>(pc::kPicosecondsPerMillisecond);
    return origin_real_ms_ + elapsed_ms * slowdown_;
  }

 private:
  // Sets the origin at the first frame and at one far behind; true if it did.
  bool take_up_pace(double real_ms, pc::Picoseconds virtual_ps) {
    if (started_ && real_ms <= due_ms(virtual_ps) + kMaxLagMs) return false;
    started_ = true;
    origin_real_ms_ = real_ms;
    origin_ps_ = virtual_ps;
    return true;
  }

  bool started_ = false;
  double origin_real_ms_ = 0;
  pc::Picoseconds origin_ps_ = 0;
  int slowdown_ = 1;
  double turn_started_ms_ = 0;
};

}  // namespace host
