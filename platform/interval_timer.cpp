#include "platform/interval_timer.h"

#include "platform/register_fields.h"

namespace pc {

namespace {

constexpr PortRange kPorts[] = {{IntervalTimer::kChannel0Port, IntervalTimer::kControlPort}};

// One input clock is 1e12 / 1,193,182 ps.
constexpr std::uint64_t kClockNum = kPicosecondsPerSecond;
constexpr std::uint64_t kClockDen = IntervalTimer::kInputClockHz;
constexpr std::uint64_t kNoClock = ~std::uint64_t{0};

// The control word written to port 43h.
namespace control {
using Bcd = Bits<0>;
using Mode = Bits<1, 3>;
using Access = Bits<4, 2>;
using Channel = Bits<6, 2>;
constexpr unsigned kReadBack = 3;  // the channel field of the 8254's read-back command
}  // namespace control

// The read-back command: bits 1 to 3 select channels 0 to 2; a 0 in bit 5
// latches their counts, a 0 in bit 4 their status.
namespace read_back {
using Channel0 = Bits<1>;
using KeepStatus = Bits<4>;
using KeepCount = Bits<5>;
}  // namespace read_back

// The status byte the read-back command latches.
namespace status {
using Output = Bits<7>;
using NullCount = Bits<6>;
using Access = Bits<4, 2>;
using Mode = Bits<1, 3>;
using Bcd = Bits<0>;
}  // namespace status

std::uint32_t from_bcd(std::uint16_t raw) {
  return (raw >> 12 & 0xF) * 1000u + (raw >> 8 & 0xF) * 100u + (raw >> 4 & 0xF) * 10u + (raw & 0xF);
}
std::uint16_t to_bcd(std::uint32_t value) {
  value %= 10000;
  return static_cast<std::uint16_t>((value / 1000) << 12 | (value / 100 % 10) << 8 |
                                    (value / 10 % 10) << 4 | value % 10);
}

}  // namespace

IntervalTimer::IntervalTimer(const VirtualClock& clock, InterruptLine irq0)
    : Device(clock), irq0_(irq0) {
  start_counting(decoded(0));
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

// ---- counting ----

unsigned IntervalTimer::counting_mode() const {
  return mode_ >= 6 ? mode_ - 4u : mode_;  // modes 6 and 7 are modes 2 and 3
}

std::uint32_t IntervalTimer::decoded(std::uint16_t raw) const {
  std::uint32_t count = bcd_ ? from_bcd(raw) : raw;
  if (count == 0) count = bcd_ ? 10000u : 65536u;
  return count;
}

std::uint64_t IntervalTimer::clocks_now() const {
  return periods_in(now() - origin_ps_, kClockNum, kClockDen);
}

Picoseconds IntervalTimer::time_of_clock(std::uint64_t clock) const {
  return time_after_periods(origin_ps_, clock, kClockNum, kClockDen);
}

void IntervalTimer::start_counting(std::uint32_t count) {
  origin_ps_ = now();
  counting_ = Counting{};
  counting_.running = true;
  counting_.count = count;
  null_count_ = false;
  count_pending_ = false;
  reschedule();
}

void IntervalTimer::stop_counting() {
  if (counting_.running) counting_.held_value = counter_value();
  counting_.running = false;
  count_pending_ = false;
  reschedule();
}

std::uint32_t IntervalTimer::counter_at(std::uint64_t clocks) const {
  const std::uint32_t n = counting_.count;
  switch (counting_mode()) {
    case 2:
      return n - static_cast<std::uint32_t>(clocks % n);
    case 3: {
      const auto q = static_cast<std::uint32_t>((clocks + counting_.phase) % n);
      const std::uint32_t half = high_half();
      // The count steps by 2 from n (n - 1 when n is odd) in each half.
      const std::uint32_t top = n & ~1u;
      return q < half ? top - 2 * q : top - 2 * (q - half);
    }
    default: {  // modes 0 and 4: down past 0 without reloading
      const std::uint64_t modulus = bcd_ ? 10000 : 65536;
      return static_cast<std::uint32_t>((n % modulus + modulus - clocks % modulus) % modulus);
    }
  }
}

std::uint16_t IntervalTimer::counter_value() const {
  if (!counting_.running) return counting_.held_value;
  const std::uint32_t value = counter_at(clocks_counted());
  return bcd_ ? to_bcd(value) : static_cast<std::uint16_t>(value);
}

bool IntervalTimer::output_at(std::uint64_t clocks) const {
  const std::uint32_t n = counting_.count;
  switch (counting_mode()) {
    case 0:
      return clocks >= n;
    case 2:
      return n == 1 || clocks % n != n - 1;  // low while the count is 1
    case 3:
      return (clocks + counting_.phase) % n < high_half();
    case 4:
      return clocks != n;  // low for the one clock at which the count reaches 0
    default:
      return true;
  }
}

bool IntervalTimer::output() const {
  if (!counting_.running) return counting_mode() != 0;  // mode 0 starts low, the others high
  return output_at(clocks_counted());
}

std::uint64_t IntervalTimer::next_rising_clock() const {
  if (!counting_.running) return kNoClock;
  const std::uint32_t n = counting_.count;
  const std::uint64_t edges = counting_.rising_edges;
  switch (counting_mode()) {
    case 0:
      return edges == 0 ? counting_.first_clock + n : kNoClock;
    case 4:
      return edges == 0 ? counting_.first_clock + n + 1 : kNoClock;
    case 2:
    case 3:
      // A count of 1, which the chip does not allow in these modes, keeps the output high.
      if (n == 1) return kNoClock;
      return counting_.first_clock + (edges + 1) * n - counting_.phase;
    default:
      return kNoClock;
  }
}

void IntervalTimer::reschedule() {
  const std::uint64_t rising = next_rising_clock();
  tick_timer_.set(rising == kNoClock ? kNever : time_of_clock(rising));
  load_timer_.set(count_pending_ ? time_of_clock(pending_clock_) : kNever);
}

void IntervalTimer::tick() {
  const std::uint64_t rising = next_rising_clock();
  const bool rose = rising != kNoClock && rising <= clocks_now();
  if (rose) ++counting_.rising_edges;
  reschedule();
  if (rose) irq0_.raise();
}

void IntervalTimer::load_pending_count() {
  if (count_pending_ && pending_clock_ <= clocks_now()) {
    // The count written during counting is loaded at the end of the cycle or half.
    Counting next;
    next.running = true;
    next.count = pending_count_;
    next.first_clock = pending_clock_;
    next.phase = pending_starts_low_ ? (pending_count_ + 1) / 2 : 0;
    counting_ = next;
    count_pending_ = false;
    null_count_ = false;
  }
  reschedule();
}

void IntervalTimer::count_written(std::uint16_t raw) {
  count_register_ = raw;
  null_count_ = true;
  const std::uint32_t count = decoded(raw);
  switch (counting_mode()) {
    case 0:
    case 4:
      start_counting(count);
      return;
    case 2:
    case 3:
      if (!counting_.running) {
        start_counting(count);
      } else {
        pend_count(count);
      }
      return;
    default:
      return;  // modes 1 and 5 wait for a gate edge
  }
}

void IntervalTimer::pend_count(std::uint32_t count) {
  const std::uint32_t n = counting_.count;
  const std::uint64_t position = clocks_counted() + counting_.phase;
  const std::uint64_t cycle_start = position - position % n;
  std::uint64_t end = cycle_start + n;  // mode 2: the end of the cycle
  pending_starts_low_ = false;
  if (counting_mode() == 3 && position - cycle_start < high_half()) {
    end = cycle_start + high_half();  // the end of the high half; the low half follows
    pending_starts_low_ = true;
  }
  pending_clock_ = counting_.first_clock + end - counting_.phase;
  pending_count_ = count;
  count_pending_ = true;
  reschedule();
}

// ---- ports ----

void IntervalTimer::write_control(std::uint8_t value) {
  const unsigned channel = control::Channel::of(value);
  if (channel == control::kReadBack) {
    read_back(value);
    return;
  }
  if (channel != 0) return;  // channels 1 and 2 are not modelled
  const auto access = static_cast<Access>(control::Access::of(value));
  if (access == Access::kLatchCommand) {
    latch_count();
    return;
  }
  // A control word resets the channel: it stops until a count is written.
  stop_counting();
  access_ = access;
  mode_ = static_cast<std::uint8_t>(control::Mode::of(value));
  bcd_ = control::Bcd::of(value) != 0;
  expect_high_byte_ = false;
  read_high_byte_ = false;
  latched_bytes_ = 0;
  status_latched_ = false;
  null_count_ = true;
}

void IntervalTimer::read_back(std::uint8_t value) {
  if (!read_back::Channel0::of(value)) return;
  if (!read_back::KeepCount::of(value)) latch_count();
  if (!read_back::KeepStatus::of(value)) latch_status();
}

void IntervalTimer::latch_count() {
  if (latched_bytes_ > 0) return;  // a count latched and not yet read stays
  latched_count_ = counter_value();
  latched_bytes_ = access_ == Access::kLowThenHigh ? 2 : 1;
}

void IntervalTimer::latch_status() {
  if (status_latched_) return;
  std::uint8_t byte = 0;
  byte = status::Output::with(byte, output() ? 1 : 0);
  byte = status::NullCount::with(byte, null_count_ ? 1 : 0);
  byte = status::Access::with(byte, static_cast<unsigned>(access_));
  byte = status::Mode::with(byte, mode_);
  byte = status::Bcd::with(byte, bcd_ ? 1 : 0);
  latched_status_ = byte;
  status_latched_ = true;
}

void IntervalTimer::write_count_byte(std::uint8_t value) {
  switch (access_) {
    case Access::kLowByte:
      count_written(value);
      return;
    case Access::kHighByte:
      count_written(static_cast<std::uint16_t>(value << 8));
      return;
    default:
      if (!expect_high_byte_) {
        count_register_ = static_cast<std::uint16_t>((count_register_ & 0xFF00) | value);
        expect_high_byte_ = true;
        // In mode 0 the first byte of a new count stops counting (the output goes low).
        if (counting_mode() == 0) stop_counting();
        return;
      }
      expect_high_byte_ = false;
      count_written(static_cast<std::uint16_t>((count_register_ & 0x00FF) | value << 8));
  }
}

std::uint8_t IntervalTimer::read_count_byte() {
  if (status_latched_) {
    status_latched_ = false;
    return latched_status_;
  }
  const std::uint16_t value = latched_bytes_ > 0 ? latched_count_ : counter_value();
  if (latched_bytes_ > 0) --latched_bytes_;
  bool high = access_ == Access::kHighByte;
  if (access_ == Access::kLowThenHigh) {
    high = read_high_byte_;
    read_high_byte_ = !read_high_byte_;
  }
  return static_cast<std::uint8_t>(high ? value >> 8 : value);
}

}  // namespace pc
