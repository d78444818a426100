// The one shape every device of the PC has.
//
// A device is built with the clock it runs on. It names the I/O ports it
// answers, takes byte reads and writes of them, and keeps the time of its next
// event, which the machine runs when that time has come. The machine knows
// nothing else of a device: it keeps a port table and asks its few devices for
// the earliest event. A 16-bit port access reaches a device as two byte
// accesses, the low byte at the port and the high byte at the port above, as
// the ISA bus splits it for an 8-bit device; a device that answers both ports
// may take the pair in one call (write_pair), to the same effect.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"

namespace pc {

// Ports first to last, both included.
struct PortRange {
  std::uint16_t first;
  std::uint16_t last;
};

// Told whenever a device's next event changes, so that the earliest event of
// all can be kept at hand instead of asked of every device at every access.
class EventWatcher {
 public:
  virtual void rescheduled() = 0;

 protected:
  ~EventWatcher() = default;
};

class Device {
 public:
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  virtual std::span<const PortRange> ports() const = 0;
  virtual std::uint8_t read(std::uint16_t port) = 0;
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  // The two bytes of a 16-bit write when this device answers both ports:
  // `low` at `port`, then `high` at `port` + 1, as two byte writes. A device
  // whose programs write an index and its register this way at every pixel
  // takes them in one call, which saves a call through the port table.
  virtual void write_pair(std::uint16_t port, std::uint8_t low, std::uint8_t high) {
    write(port, low);
    write(static_cast<std::uint16_t>(port + 1), high);
  }

  // Time of the next event, kNever while none is coming. Kept here rather than
  // asked of the device, because the machine compares it at every port access.
  Picoseconds next_event() const { return next_event_ps_; }
  // Runs the event that is due at the current time.
  virtual void run_event() = 0;
  // The machine that keeps the earliest event of its devices.
  void watch_events(EventWatcher* watcher) { watcher_ = watcher; }

 protected:
  explicit Device(const VirtualClock& clock) : clock_(clock) {}
  ~Device() = default;

  Picoseconds now() const { return clock_.now(); }
  void schedule(Picoseconds t) {
    if (t == next_event_ps_) return;
    next_event_ps_ = t;
    if (watcher_ != nullptr) watcher_->rescheduled();
  }

 private:
  const VirtualClock& clock_;
  Picoseconds next_event_ps_ = kNever;
  EventWatcher* watcher_ = nullptr;
};

}  // namespace pc
