// The programmable interval timer (8253/8254), input clock 1,193,182 Hz, on
// ports 40h to 43h; channel 0 raises IRQ 0.
//
// Channel 0 runs as a rate generator (mode 2): a control byte for the channel
// stops it, writing the two count bytes (low, then high) restarts counting; the
// first IRQ 0 comes one count after that write and then one every count. A count
// of 0 stands for 65,536. At power-on the BIOS rate (count 0) is running.
// Tick k after a (re)start at t0 falls at t0 + k * count / 1,193,182 s exactly.
// Channels 1 and 2 are not wired to anything here.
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
  // Port 40h gives the current count, low byte then high byte.
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  // A tick: IRQ 0, and the next tick one count later.
  void run_event() override;

  // Time of the next IRQ 0, or kNever while the channel is stopped.
  Picoseconds next_tick() const { return next_event(); }
  std::uint32_t count() const { return count_ == 0 ? 65536u : count_; }
  bool running() const { return running_; }

 private:
  // How port 40h takes and gives the count (control word bits 4 and 5).
  enum class Access : std::uint8_t {
    kLatchCommand = 0,
    kLowByte = 1,
    kHighByte = 2,
    kLowThenHigh = 3
  };

  void write_control(std::uint8_t value);
  void write_count_byte(std::uint8_t value);
  std::uint8_t read_count_byte();
  void start();
  Picoseconds period_start(std::uint64_t k) const;

  InterruptLine irq0_;
  std::uint16_t count_ = 0;
  std::uint16_t pending_count_ = 0;
  bool running_ = false;
  bool expect_high_byte_ = false;
  bool read_high_byte_ = false;
  Access access_ = Access::kLowThenHigh;
  Picoseconds start_ps_ = 0;
  std::uint64_t ticks_since_start_ = 0;
  std::uint16_t latched_read_ = 0;
};

}  // namespace pc
