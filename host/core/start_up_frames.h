// The start-up's frames before the first bobs: a blank screen, then the
// editor's column alone. A front end that paces the PC runs them unpaced and
// shows none of them, so that the bobs show a moment after it opens instead
// of after a few frames of real time that show nothing worth the wait; the
// pace starts from the first frame shown. Every frame is still the one the
// PC makes: only when they show changes.
//
// All in this header, as the frame pacer: the window module has it without a copy.
#pragma once

#include <cstdint>

namespace host {

class StartUpFrames {
 public:
  // The most frames held back while no bobs show (a second of the PC's time): past them
  // the frames show, whatever they hold.
  static constexpr std::uint64_t kMostHeldBack = 70;

  // A frame finished, showing bobs or not: whether it is held back (the start-up goes on).
  // The first frame that shows bobs ends the start-up; a frame without bobs after it (the
  // bobs built again after a change) is shown as any other.
  bool hold_back(bool shows_bobs) {
    if (over_) return false;
    if (shows_bobs || held_ == kMostHeldBack) {
      over_ = true;
      return false;
    }
    ++held_;
    return true;
  }
  // The start-up ends here, whatever the frames show (a pause: a frame stepped shows).
  void end() { over_ = true; }
  bool over() const { return over_; }

 private:
  std::uint64_t held_ = 0;
  bool over_ = false;
};

}  // namespace host
