// The speed the PC runs at against real time, which S cycles: x1, x1/2, x1/4.
// The PC runs on its own virtual time whatever the speed; the speed is only how
// many real seconds the front end lets each virtual second take (its pacer,
// host/core/frame_pacer.h), so the PC's own timing (the keyboard's repeat, the
// queue's one key a frame) slows with it, and what is exported keeps the PC's
// frame times.
//
// All in this header, as the pacer is: the window module has it without a copy.
#pragma once

#include <string>

namespace host {

class RunSpeed {
 public:
  // Real seconds a virtual second takes: 1, 2 or 4.
  int slowdown() const { return slowdown_; }
  // The next speed of the cycle, after x1/4 x1 again.
  void cycle() { slowdown_ = slowdown_ >= kSlowest ? 1 : slowdown_ * 2; }
  // "x1", "x1/2", "x1/4".
  std::string name() const { return slowdown_ == 1 ? "x1" : "x1/" + std::to_string(slowdown_); }
  // What the notice says after S: "slow motion x1/2", "slow motion x1/4", "speed x1".
  std::string notice() const { return slowdown_ == 1 ? "speed x1" : "slow motion " + name(); }
  // What the title adds: nothing at x1, else " - slow motion x1/2" (with an em dash).
  std::string title_suffix() const {
    return slowdown_ == 1 ? std::string() : " \u2014 slow motion " + name();
  }

 private:
  static constexpr int kSlowest = 4;
  int slowdown_ = 1;
};

}  // namespace host
