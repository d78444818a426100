// A device's named timers.
//
// A timer is a time and the member of its device to run then, as MAME's
// device timers are; a device owns one for each thing that happens to it on
// its own (the VGA's frame phase and its scan deadline, the keyboard's repeat),
// instead of one slot it shares out by hand. Times are absolute picoseconds of
// the machine's clock. A timer runs once when its time comes and is then
// stopped, unless its member sets it again.
//
// The machine watches every timer and keeps the earliest time of all, so a
// port access compares one time; timers due at one time run in the order of
// the machine's devices, and within a device in the order it declares them.
#pragma once

#include "platform/clock.h"

namespace pc {

class Device;
class Timer;

// Told when a timer's time changes, from `was` to the timer's new time.
class TimerWatcher {
 public:
  virtual void timer_moved(const Timer& timer, Picoseconds was) = 0;

 protected:
  ~TimerWatcher() = default;
};

class Timer {
 public:
  // `run` calls the member of `owner` that this timer is for.
  Timer(Device& owner, void (*run)(Device&)) : owner_(owner), run_(run) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // kNever while the timer is stopped.
  Picoseconds due() const { return due_ps_; }
  void set(Picoseconds t) {
    if (t == due_ps_) return;
    const Picoseconds was = due_ps_;
    due_ps_ = t;
    if (watcher_ != nullptr) watcher_->timer_moved(*this, was);
  }
  void stop() { set(kNever); }

  // The machine's side: who is told of changes, and the run when the time has come.
  void watch(TimerWatcher* watcher) { watcher_ = watcher; }
  void fire() {
    stop();
    run_(owner_);
  }

 private:
  Device& owner_;
  void (*run_)(Device&);
  Picoseconds due_ps_ = kNever;
  TimerWatcher* watcher_ = nullptr;
};

// The run of a timer that calls kMember of its device: Timer(*this, runs<&Vga::frame_phase>).
template <class D>
struct TimerMember;
template <class D>
struct TimerMember<void (D::*)()> {
  using Owner = D;
};
template <auto kMember>
void runs(Device& device) {
  using Owner = typename TimerMember<decltype(kMember)>::Owner;
  (static_cast<Owner&>(device).*kMember)();
}

}  // namespace pc
