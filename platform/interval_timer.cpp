#include "platform/interval_timer.h"

namespace pc {

namespace {
// One input clock is 1e12 / 1,193,182 ps; a count of c lasts c times that.
constexpr std::uint64_t kDen = IntervalTimer::kInputClockHz;
}  // namespace

void IntervalTimer::start(Picoseconds now) {
  running_ = true;
  start_ps_ = now;
  ticks_since_start_ = 0;
  next_tick_ps_ = period_start(1);
}

Picoseconds IntervalTimer::period_start(std::uint64_t k) const {
  return time_after_periods(start_ps_, k * count(), kPicosecondsPerSecond, kDen);
}

void IntervalTimer::write_control(std::uint8_t value) {
  int channel = value >> 6;
  if (channel != 0) return;  // only channel 0 is wired to anything here
  std::uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    // Counter latch command: the next read of port 40h starts a fresh
    // low-then-high pair, sampling the count at its low byte.
    read_high_byte_ = false;
    return;
  }
  access_mode_ = access;
  // Writing the mode stops the channel until a new count is written.
  running_ = false;
  next_tick_ps_ = kNever;
  expect_high_byte_ = false;
  read_high_byte_ = false;
}

void IntervalTimer::write_count_byte(std::uint8_t value, Picoseconds now) {
  switch (access_mode_) {
    case 1:  // low byte only
      count_ = value;
      start(now);
      return;
    case 2:  // high byte only
      count_ = static_cast<std::uint16_t>(value << 8);
      start(now);
      return;
    default:
      if (!expect_high_byte_) {
        pending_count_ = value;
        expect_high_byte_ = true;
        return;
      }
      expect_high_byte_ = false;
      count_ = static_cast<std::uint16_t>(pending_count_ | value << 8);
      start(now);
  }
}

std::uint8_t IntervalTimer::read_count_byte(Picoseconds now) {
  if (!read_high_byte_) {
    std::uint32_t current = count();
    if (running_ && now >= start_ps_) {
      std::uint64_t clocks = periods_in(now - start_ps_, kPicosecondsPerSecond, kDen);
      current = count() - static_cast<std::uint32_t>(clocks % count());
    }
    latched_read_ = static_cast<std::uint16_t>(current);
    read_high_byte_ = true;
    return static_cast<std::uint8_t>(latched_read_);
  }
  read_high_byte_ = false;
  return static_cast<std::uint8_t>(latched_read_ >> 8);
}

}  // namespace pc
