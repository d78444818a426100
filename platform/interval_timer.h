// The programmable interval timer, channel 0 (8253/8254), input clock 1,193,182 Hz.
//
// Channel 0 runs as a rate generator (mode 2): a control byte for the channel
// stops it, writing the two count bytes (low, then high) restarts counting; the
// first IRQ 0 comes one count after that write and then one every count. A count
// of 0 stands for 65,536. At power-on the BIOS rate (count 0) is running.
// Tick k after a (re)start at t0 falls at t0 + k * count / 1,193,182 s exactly.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pc {

class IntervalTimer {
 public:
  static constexpr std::uint64_t kInputClockHz = 1'193'182;

  explicit IntervalTimer(Picoseconds power_on_ps = 0) { start(power_on_ps); }

  void write_control(std::uint8_t value);                      // port 43h
  void write_count_byte(std::uint8_t value, Picoseconds now);  // port 40h
  std::uint8_t read_count_byte(Picoseconds now);  // port 40h (current count, low then high)

  // Time of the next IRQ 0, or kNever while the channel is stopped.
  Picoseconds next_tick() const { return next_tick_ps_; }
  // Called by the machine when the next tick has come.
  void tick_done() {
    ++ticks_since_start_;
    next_tick_ps_ = period_start(ticks_since_start_ + 1);
  }

  std::uint32_t count() const { return count_ == 0 ? 65536u : count_; }
  bool running() const { return running_; }

 private:
  void start(Picoseconds now);
  Picoseconds period_start(std::uint64_t k) const;

  std::uint16_t count_ = 0;
  std::uint16_t pending_count_ = 0;
  bool running_ = false;
  bool expect_high_byte_ = false;
  bool read_high_byte_ = false;
  std::uint8_t access_mode_ = 3;  // low byte then high byte
  Picoseconds start_ps_ = 0;
  std::uint64_t ticks_since_start_ = 0;
  std::uint16_t latched_read_ = 0;
  Picoseconds next_tick_ps_ = kNever;
};

}  // namespace pc
