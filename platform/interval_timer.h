// The programmable interval timer (8254), input clock 1,193,182 Hz, on ports
// 40h to 43h. Channel 0, its gate tied high, raises IRQ 0 on each rising edge
// of its output; channels 1 and 2 are not modelled (their ports and control
// words are ignored).
//
// Channel 0 counts as the chip does in each mode, with the count taken at the
// write that completes it (the chip loads it at the next input clock, less than
// 0.84 µs later):
// - mode 0, interrupt on terminal count: the output goes low at the control
//   word and at each new count, and high when the count reaches 0, once; the
//   counter goes on counting down past 0 without reloading. Writing the first
//   byte of a two-byte count stops counting until the second.
// - mode 2, rate generator: the count runs down by 1 to 1, where the output
//   goes low for one input clock, and reloads; the output rises every count.
// - mode 3, square wave: the count runs down by 2 and reloads at the end of
//   each half; the output is high for the first half and low for the second
//   (with an odd count N, high for (N + 1) / 2 and low for (N - 1) / 2 input
//   clocks); it rises every count.
// - mode 4, software strobe: as mode 0, but the output stays high and pulses
//   low for one input clock when the count reaches 0.
// - modes 1 and 5 wait for a rising edge of the gate, which never comes.
// In modes 2 and 3 a count written without a control word takes effect at the
// end of the current cycle (mode 2) or half cycle (mode 3). A count of 0 stands
// for 65,536 (10,000 when counting in BCD). Counting starts at time t0 and the
// count's events fall at t0 + k / 1,193,182 s, computed from the absolute k.
//
// Port 40h reads the counter in the access mode of the control word (low byte,
// high byte, or low then high, with a read flip-flop of its own beside the
// write flip-flop); an unlatched read samples the counter at each byte. The
// counter latch command (access bits 00) and the 8254's read-back command hold
// the count (and the status byte: output, null count, access, mode, BCD) until
// it has been read in full, while counting goes on. At power-on the BIOS
// square wave (mode 3, count 0) is running.
#pragma once

#include <cstdint>

#include "platform/device.h"
#include "platform/interrupt_controller.h"

namespace pc {

class IntervalTimer final : public Device {
 public:
  static constexpr std::uint64_t kInputClockHz = 1'193'182;
  static constexpr std::uint16_t kChannel0Port = 0x40;
  static constexpr std::uint16_t kControlPort = 0x43;

  // Counting at the BIOS rate from the clock's present time.
  IntervalTimer(const VirtualClock& clock, InterruptLine irq0);

  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::span<Timer* const> timers() override { return timer_list_; }

  // Time of the next IRQ 0, or kNever while none is coming.
  Picoseconds next_tick() const { return tick_timer_.due(); }
  // The count channel 0 is counting (1 to 65,536), and whether it counts.
  std::uint32_t count() const { return counting_.count; }
  bool running() const { return counting_.running; }
  // Channel 0's output, as the read-back status gives it.
  bool output() const;

 private:
  // How port 40h takes and gives the count (control word bits 4 and 5).
  enum class Access : std::uint8_t {
    kLatchCommand = 0,
    kLowByte = 1,
    kHighByte = 2,
    kLowThenHigh = 3
  };

  // One stretch of counting with one count, from the input clock `first_clock`
  // (counted from origin_ps_) on. `phase` is where in its cycle the count began
  // (mode 3 starts in its low half after a count taken at the end of a high one).
  struct Counting {
    bool running = false;
    std::uint32_t count = 65536;
    std::uint64_t first_clock = 0;
    std::uint32_t phase = 0;
    std::uint64_t rising_edges = 0;  // output edges up since first_clock
    std::uint16_t held_value = 0;    // the counter while it does not count
  };

  void write_control(std::uint8_t value);
  void read_back(std::uint8_t value);
  void latch_count();
  void latch_status();
  void write_count_byte(std::uint8_t value);
  void count_written(std::uint16_t raw);
  std::uint8_t read_count_byte();

  void pend_count(std::uint32_t count);
  void start_counting(std::uint32_t count);
  void stop_counting();
  unsigned counting_mode() const;
  std::uint32_t decoded(std::uint16_t raw) const;
  std::uint64_t clocks_now() const;
  std::uint64_t clocks_counted() const { return clocks_now() - counting_.first_clock; }
  // The counter as a program reads it (binary or BCD).
  std::uint16_t counter_value() const;
  std::uint32_t counter_at(std::uint64_t clocks) const;
  bool output_at(std::uint64_t clocks) const;
  std::uint32_t high_half() const { return (counting_.count + 1) / 2; }
  // The input clock of the next rising edge, counted from origin_ps_ (~0: none).
  std::uint64_t next_rising_clock() const;
  Picoseconds time_of_clock(std::uint64_t clock) const;
  // Sets the timers: the next rising edge, and the load of a pending count.
  void reschedule();
  // The timers: a rising edge of the output raises IRQ 0; a count written
  // during counting takes effect. An edge and a load at one time: the edge first.
  void tick();
  void load_pending_count();

  InterruptLine irq0_;
  // Control word fields of channel 0 (the mode as written: 6 and 7 count as 2 and 3).
  std::uint8_t mode_ = 3;
  bool bcd_ = false;
  Access access_ = Access::kLowThenHigh;
  // The count register as written; the write and read flip-flops.
  std::uint16_t count_register_ = 0;
  bool expect_high_byte_ = false;
  bool read_high_byte_ = false;
  bool null_count_ = false;
  // The latched count, with the bytes of it still to be read, and the status.
  std::uint16_t latched_count_ = 0;
  int latched_bytes_ = 0;
  bool status_latched_ = false;
  std::uint8_t latched_status_ = 0;
  // Time of the count write that began the present counting; clocks count from it.
  Picoseconds origin_ps_ = 0;
  Counting counting_;
  // A count written during counting in modes 2 and 3, and the clock it takes effect.
  bool count_pending_ = false;
  std::uint32_t pending_count_ = 0;
  std::uint64_t pending_clock_ = 0;
  bool pending_starts_low_ = false;  // mode 3: taken at the end of a high half

  Timer tick_timer_{*this, runs<&IntervalTimer::tick>};
  Timer load_timer_{*this, runs<&IntervalTimer::load_pending_count>};
  Timer* const timer_list_[2] = {&tick_timer_, &load_timer_};
};

}  // namespace pc
