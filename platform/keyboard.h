// The PC keyboard and its controller (8042), as the program sees them on
// ports 60h, 61h and 64h and on IRQ 1. Port 61h, the system control port,
// answers here too.
//
// The front end reports physical keys going down and up. The keyboard turns
// them into scan code set 1 bytes (as the controller's translation gives them
// to the PC): the make code, make code + 80h on release, E0h before the grey
// keys, E0 2A E0 37 / E0 B7 E0 AA for Print Screen, E1 1D 45 E1 9D C5 for Pause
// (nothing on release; E0 46 E0 C6 while Ctrl is held, which is Break). It
// repeats on its own like a PC keyboard: 500 ms after the last key went down
// its make code repeats 10.9 times a second until that key goes up (Pause and
// Print Screen never repeat; command F3h sets the delay and rate); a second
// "down" of a key already down is ignored, so host key repeat has no effect.
//
// The keyboard keeps what it has to send in its own buffer of 16 bytes; a byte
// that finds it full is replaced by the overrun code FFh, and bytes after that
// are lost until the overrun code has been sent. The controller presents one
// byte at a time on port 60h (status bit 0 set) and raises IRQ 1 for it while
// bit 0 of its command byte is set; the keyboard sends its next byte about
// 1 ms after the previous was read.
//
// A byte written to port 60h is a command to the keyboard, which answers in
// its buffer, ahead of the key bytes, a byte gap after the command: FAh
// (acknowledge) to EDh (LEDs, then their byte), F3h (delay and rate, then
// their byte), F4h (enable scanning), F5h (disable scanning and set the
// defaults), F6h (set the defaults); FAh ABh 41h to F2h (identify); EEh to
// EEh (echo); its last byte again to FEh (resend); FAh, then AAh when its
// self-test has passed 300 ms later, to FFh (reset); FEh (resend) to any other.
// A byte written to port 64h is a command to the controller, whose answer comes
// on port 60h at once: 20h gives the command byte and 60h writes it (the next
// byte to port 60h), AAh (self-test) gives 55h, ABh (keyboard interface test)
// gives 00h, ADh and AEh disable and enable the keyboard interface (command
// byte bit 4; while disabled the keyboard's bytes wait in its buffer), D0h
// gives the output port and D1h writes it. The controller takes each byte at
// once (status bit 1, input buffer full, stays clear); status bit 3 tells
// whether the last byte went to port 64h.
//
// Port 61h keeps the bits written to it (bit 7 is how a program acknowledges a
// keyboard byte); bits 4 and 5 are read-only: bit 4 toggles at each memory
// refresh request, every 18 timer input clocks (15.085 µs), counted from
// power-on; bit 5 is timer 2's output, high here as channel 2 is not modelled.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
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
  // 10.9 repeats a second: a period of 1/10.9 s, kept as the exact fraction
  // 10 s / 109 (the rates of command F3h are kept in tenths the same way).
  static constexpr std::uint64_t kTypematicPeriodNumPs = 10 * kPicosecondsPerSecond;
  static constexpr std::uint64_t kTypematicPeriodDen = 109;
  static constexpr Picoseconds kDefaultByteGapPs = kPicosecondsPerMillisecond;
  static constexpr Picoseconds kSelfTestPs = 300 * kPicosecondsPerMillisecond;
  static constexpr std::size_t kBufferBytes = 16;
  static constexpr std::uint8_t kOverrunCode = 0xFF;
  // Memory refresh requests come every 18 input clocks of the 1,193,182 Hz timer.
  static constexpr std::uint64_t kRefreshPeriodNumPs = 18 * kPicosecondsPerSecond;
  static constexpr std::uint64_t kRefreshPeriodDen = 1'193'182;
  static constexpr std::uint16_t kDataPort = 0x60;
  static constexpr std::uint16_t kPortB = 0x61;
  static constexpr std::uint16_t kStatusPort = 0x64;

  Keyboard(const VirtualClock& clock, InterruptLine irq1) : Device(clock), irq1_(irq1) {}

  // Front end side: what happened to the physical keys and when.
  void key_down(PcKey key, Picoseconds now);
  void key_up(PcKey key, Picoseconds now);
  void release_all(Picoseconds now);
  bool is_down(PcKey key) const { return down_.count(key) != 0; }
  // Raw bytes as if the keyboard had sent them, for tests of the handler: they
  // follow one another like the keyboard's bytes, but without its buffer's
  // limit, so that a test can flood the program.
  void send_bytes(const std::uint8_t* bytes, std::size_t count, Picoseconds now);
  // Gap between a byte being read and the next arriving (tests shorten it to flood).
  void set_byte_gap(Picoseconds gap) { byte_gap_ps_ = gap; }

  // Machine side.
  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::span<Timer* const> timers() override { return timer_list_; }

  std::uint8_t read_status() const;                     // port 64h
  std::uint8_t read_port_b() const { return port_b_; }  // the byte last written to port 61h
  // Bytes the keyboard has still to send: its answers and its buffer.
  std::size_t bytes_waiting() const { return answers_.size() + buffer_.size(); }
  // The LEDs as command EDh last set them: bit 0 Scroll, 1 Num, 2 Caps Lock.
  std::uint8_t leds() const { return leds_; }

 private:
  // What the keyboard and the controller take the next byte written to port 60h for.
  enum class KeyboardExpects : std::uint8_t { kCommand, kLeds, kTypematic };
  enum class ControllerExpects : std::uint8_t { kNothing, kCommandByte, kOutputPort };

  std::uint8_t read_data();  // port 60h
  std::uint8_t read_port_61() const;
  void keyboard_command(std::uint8_t value);
  void controller_command(std::uint8_t value);
  void controller_data(std::uint8_t value);
  // Bytes the keyboard answers with, sent before the key bytes it holds.
  void answer(std::initializer_list<std::uint8_t> bytes);
  bool keyboard_has_bytes() const { return !answers_.empty() || !buffer_.empty(); }
  void controller_answer(std::uint8_t value);
  void clear_buffer();
  void set_defaults();
  void set_typematic(std::uint8_t value);
  void put_in_buffer(std::uint8_t byte, Picoseconds now);
  void take_from_buffer();
  void send_make(PcKey key, Picoseconds now);
  void send_break(PcKey key, Picoseconds now);
  void update_typematic();
  void stop_typematic();
  bool interface_enabled() const;
  void present(std::uint8_t byte);
  // The timers: the self-test passes, the held key repeats, the next byte
  // goes on port 60h with IRQ 1.
  void self_test_passed();
  void repeat();
  void next_byte();
  // The time of the next byte, from the output buffer, the controller's
  // answer and the keyboard's bytes.
  void schedule_byte();

  InterruptLine irq1_;
  // The keyboard: its answers to commands, its buffer of key bytes, the keys
  // down, its commands and its repeat.
  std::deque<std::uint8_t> answers_;
  std::deque<std::uint8_t> buffer_;
  int bytes_ahead_of_overrun_ = -1;  // where the overrun code waits; -1: none
  std::set<PcKey> down_;
  bool scanning_ = true;
  KeyboardExpects keyboard_expects_ = KeyboardExpects::kCommand;
  std::uint8_t leds_ = 0;
  std::uint8_t last_sent_ = 0;
  Picoseconds keyboard_ready_ps_ = 0;  // the keyboard's next byte may go from then on
  Picoseconds byte_gap_ps_ = kDefaultByteGapPs;
  Picoseconds typematic_delay_ps_ = kTypematicDelayPs;
  std::uint64_t typematic_rate_tenths_ = kTypematicPeriodDen;
  bool typematic_active_ = false;
  PcKey typematic_key_ = PcKey::kEscape;
  Picoseconds typematic_origin_ps_ = 0;
  std::uint64_t typematic_count_ = 0;
  // The controller: its output buffer (port 60h), command byte and output port.
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  bool controller_answer_waiting_ = false;
  std::uint8_t controller_answer_ = 0;
  ControllerExpects controller_expects_ = ControllerExpects::kNothing;
  std::uint8_t command_byte_ = 0x45;  // IRQ 1 on, system flag, translation
  std::uint8_t output_port_ = 0xDD;   // A20 off, as the machine's memory wraps at 1 MB
  bool last_write_to_command_port_ = false;
  // Port 61h as written.
  std::uint8_t port_b_ = 0x00;

  Timer self_test_timer_{*this, runs<&Keyboard::self_test_passed>};
  Timer repeat_timer_{*this, runs<&Keyboard::repeat>};
  Timer byte_timer_{*this, runs<&Keyboard::next_byte>};
  Timer* const timer_list_[3] = {&self_test_timer_, &repeat_timer_, &byte_timer_};
};

}  // namespace pc
