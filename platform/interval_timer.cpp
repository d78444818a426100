#include "platform/interval_timer.h"

#include "platform/register_fields.h"

namespace pc {

namespace {

constexpr PortRange kPorts[] = {{IntervalTimer::kChannel0Port, IntervalTimer::kControlPort}};

// One input clock is 1e12 / 1,193,182 ps; a count of c lasts c times that.
constexpr std::uint64_t kDen = IntervalTimer::kInputClockHz;

// The control word written to port 43h.
namespace control {
using Bcd = Bits<0>;
using Mode = Bits<1, 3>;
using Access = Bits<4, 2>;
using Channel = Bits<6, 2>;
}  // namespace control

}  // namespace

IntervalTimer::IntervalTimer(const VirtualClock& clock, InterruptLine irq0)
    : Device(clock), irq0_(irq0) {
  start();
}

std::span<const PortRange> IntervalTimer::ports() const {
  return kPorts;
}

std::uint8_t IntervalTimer::read(std::uint16_t port) {
  return port == kChannel0Port ? read_count_byte() : 0xFF;
}

void IntervalTimer::write(std::uint16_t port, std::uint8_t value) {
  if (port == kChannel0Port) {
    write_count_byte(value);
  } else if (port == kControlPort) {
    write_control(value);
  }
}

void IntervalTimer::run_event() {
  ++ticks_since_start_;
  schedule(period_start(ticks_since_start_ + 1));
  irq0_.raise();
}

void IntervalTimer::start() {
  running_ = true;
  start_ps_ = now();
  ticks_since_start_ = 0;
  schedule(period_start(1));
}

Picoseconds IntervalTimer::period_start(std::uint64_t k) const {
  return time_after_periods(start_ps_, k * count(), kPicosecondsPerSecond, kDen);
}

void IntervalTimer::write_control(std::uint8_t value) {
  if (control::Channel::of(value) != 0) return;  // only channel 0 is wired to anything here
  auto access = static_cast<Access>(control::Access::of(value));
  if (access == Access::kLatchCommand) {
    // Counter latch command: the next read of port 40h starts a fresh
    // low-then-high pair, sampling the count at its low byte.
    read_high_byte_ = false;
    return;
  }
  access_ = access;
  // Writing the mode stops the channel until a new count is written.
  running_ = false;
  schedule(kNever);
  expect_high_byte_ = false;
  read_high_byte_ = false;
}

void IntervalTimer::write_count_byte(std::uint8_t value) {
  switch (access_) {
    case Access::kLowByte:
      count_ = value;
      start();
      return;
    case Access::kHighByte:
      count_ = static_cast<std::uint16_t>(value << 8);
      start();
      return;
    default:
      if (!expect_high_byte_) {
        pending_count_ = value;
        expect_high_byte_ = true;
        return;
      }
      expect_high_byte_ = false;
      count_ = static_cast<std::uint16_t>(pending_count_ | value << 8);
      start();
  }
}

std::uint8_t IntervalTimer::read_count_byte() {
  if (!read_high_byte_) {
    std::uint32_t current = count();
    const Picoseconds t = now();
    if (running_ && t >= start_ps_) {
      std::uint64_t clocks = periods_in(t - start_ps_, kPicosecondsPerSecond, kDen);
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
