// The PC keyboard and its controller (8042), as the program sees them on
// ports 60h, 61h and 64h and on IRQ 1. Port 61h, the system control port,
// answers here: its bit 7 is how a program acknowledges a keyboard byte.
//
// The front end reports physical keys going down and up. The keyboard turns
// them into scan code set 1 bytes: the make code, make code + 80h on release,
// E0h before the grey keys, E0 2A E0 37 / E0 B7 E0 AA for Print Screen,
// E1 1D 45 E1 9D C5 for Pause (nothing on release; E0 46 E0 C6 while Ctrl is
// held, which is Break). It repeats on its own like a PC keyboard: 500 ms
// after the last key went down its make code repeats about 10.9 times a
// second until that key goes up (Pause and Print Screen never repeat); a
// second "down" of a key already down is ignored, so host key repeat has no
// effect. The controller presents one byte at a time on port 60h and raises
// IRQ 1 for it; the next byte arrives about 1 ms after the previous was read.
#pragma once

#include <cstdint>
#include <deque>
#include <set>

#include "platform/device.h"
#include "platform/interrupt_controller.h"

namespace pc {

// A physical key, named by its set 1 make code; grey keys carry E000h.
enum class PcKey : std::uint16_t {
  kEscape = 0x01,
  kEnter = 0x1C,
  kLeftCtrl = 0x1D,
  kSpace = 0x39,
  kKeypad8 = 0x48,
  kKeypad4 = 0x4B,
  kKeypad6 = 0x4D,
  kKeypad2 = 0x50,
  kRightCtrl = 0xE01D,
  kUp = 0xE048,
  kLeft = 0xE04B,
  kRight = 0xE04D,
  kDown = 0xE050,
  kPrintScreen = 0xE037,
  kPause = 0xE11D,
};

constexpr PcKey make_key(std::uint8_t make_code, bool grey = false) {
  return static_cast<PcKey>((grey ? 0xE000 : 0) | make_code);
}

class Keyboard final : public Device {
 public:
  static constexpr Picoseconds kTypematicDelayPs = 500 * kPicosecondsPerMillisecond;
  // 10.9 repeats a second: a period of 1/10.9 s, kept as the exact fraction.
  static constexpr std::uint64_t kTypematicPeriodNumPs = 10 * kPicosecondsPerSecond;
  static constexpr std::uint64_t kTypematicPeriodDen = 109;
  static constexpr Picoseconds kDefaultByteGapPs = kPicosecondsPerMillisecond;
  static constexpr std::uint16_t kDataPort = 0x60;
  static constexpr std::uint16_t kPortB = 0x61;
  static constexpr std::uint16_t kStatusPort = 0x64;

  Keyboard(const VirtualClock& clock, InterruptLine irq1) : Device(clock), irq1_(irq1) {}

  // Front end side: what happened to the physical keys and when.
  void key_down(PcKey key, Picoseconds now);
  void key_up(PcKey key, Picoseconds now);
  void release_all(Picoseconds now);
  bool is_down(PcKey key) const { return down_.count(key) != 0; }
  // Raw bytes as if the keyboard had sent them (for tests of the handler).
  void send_bytes(const std::uint8_t* bytes, std::size_t count, Picoseconds now);
  // Gap between a byte being read and the next arriving (tests shorten it to flood).
  void set_byte_gap(Picoseconds gap) { byte_gap_ps_ = gap; }

  // Machine side.
  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  // A typematic repeat, or the next byte put on port 60h with IRQ 1.
  void run_event() override;

  std::uint8_t read_status() const;                     // port 64h
  std::uint8_t read_port_b() const { return port_b_; }  // port 61h
  std::size_t bytes_waiting() const { return fifo_.size(); }

 private:
  std::uint8_t read_data();  // port 60h
  void queue(std::uint8_t byte, Picoseconds now);
  void schedule_next_byte(Picoseconds earliest);
  void send_make(PcKey key, Picoseconds now);
  void send_break(PcKey key, Picoseconds now);
  void update_typematic();
  // The device's next event: the earlier of the next byte and the next repeat.
  void reschedule() {
    schedule(typematic_next_ps_ < next_byte_ps_ ? typematic_next_ps_ : next_byte_ps_);
  }

  InterruptLine irq1_;
  std::deque<std::uint8_t> fifo_;
  std::set<PcKey> down_;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  Picoseconds next_byte_ps_ = kNever;
  Picoseconds earliest_next_byte_ps_ = 0;
  Picoseconds byte_gap_ps_ = kDefaultByteGapPs;
  bool typematic_active_ = false;
  PcKey typematic_key_ = PcKey::kEscape;
  Picoseconds typematic_origin_ps_ = 0;
  std::uint64_t typematic_count_ = 0;
  Picoseconds typematic_next_ps_ = kNever;
  std::uint8_t port_b_ = 0x30;
};

}  // namespace pc
