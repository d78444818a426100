/*
 * Merges key events, keyboard replies and controller replies into one stream of bytes at port 60h.
 * Key events pass through send_make and send_break into buffer_, replies to keyboard commands go
 * into answers_, and the controller holds a single reply of its own. When byte_timer_ fires,
 * next_byte picks from these three and hands the byte to present. A change to what goes next, or
 * when, must be followed by schedule_byte, which works out that timer again from the shared state.
 * Reading port 60h empties the output buffer and so lets the next byte come.
 */
#include "platform/keyboard.h"

#include "platform/interval_timer.h"
#include "platform/register_fields.h"

namespace pc {

namespace {

// Pause (E11Dh) has E1h as its high byte and so is not grey. Print Screen (E037h) is, which is why
// send_make and send_break deal with it before they ask.
bool is_grey(PcKey key) {
  return (static_cast<std::uint16_t>(key) & 0xFF00) == 0xE000;
}
// The cast keeps the low byte only: kUp (E048h) gives 48h, the same as kKeypad8, and just the E0h
// prefix tells them apart.
std::uint8_t make_code(PcKey key) {
  return static_cast<std::uint8_t>(key);
}
bool repeats(PcKey key) {
  return key != PcKey::kPause && key != PcKey::kPrintScreen;
}

// read_port_61 divides time by this clock, so a different timer clock would make its refresh bit
// drift against the timer.
static_assert(Keyboard::kRefreshPeriodDen == IntervalTimer::kInputClockHz,
              "refresh requests are counted in the timer's input clocks");

// Both ends of a range belong to it: the first covers 60h and 61h, and 62h and 63h are not
// claimed.
constexpr PortRange kPorts[] = {{Keyboard::kDataPort, Keyboard::kPortB},
                                {Keyboard::kStatusPort, Keyboard::kStatusPort}};

// Keyboard commands (port 60h) and their answers.
namespace keyboard_command {
constexpr std::uint8_t kSetLeds = 0xED;
constexpr std::uint8_t kEcho = 0xEE;
constexpr std::uint8_t kIdentify = 0xF2;
constexpr std::uint8_t kSetTypematic = 0xF3;
constexpr std::uint8_t kEnable = 0xF4;
constexpr std::uint8_t kDisable = 0xF5;
constexpr std::uint8_t kSetDefaults = 0xF6;
constexpr std::uint8_t kResend = 0xFE;
constexpr std::uint8_t kReset = 0xFF;
}  // namespace keyboard_command
constexpr std::uint8_t kAcknowledge = 0xFA;
constexpr std::uint8_t kSelfTestPassed = 0xAA;
constexpr std::uint8_t kResendRequest = 0xFE;
constexpr std::uint8_t kKeyboardId = 0xAB;
constexpr std::uint8_t kKeyboardIdSecond = 0x83;
constexpr std::uint8_t kKeyboardIdSecondTranslated = 0x41;

// Controller commands (port 64h) and their answers.
namespace controller_command {
constexpr std::uint8_t kReadCommandByte = 0x20;
constexpr std::uint8_t kWriteCommandByte = 0x60;
constexpr std::uint8_t kSelfTest = 0xAA;
constexpr std::uint8_t kInterfaceTest = 0xAB;
constexpr std::uint8_t kDisableKeyboard = 0xAD;
constexpr std::uint8_t kEnableKeyboard = 0xAE;
constexpr std::uint8_t kReadOutputPort = 0xD0;
constexpr std::uint8_t kWriteOutputPort = 0xD1;
}  // namespace controller_command
constexpr std::uint8_t kControllerSelfTestPassed = 0x55;
constexpr std::uint8_t kInterfaceTestPassed = 0x00;

// The controller's command byte.
namespace command_byte {
using KeyboardInterrupt = Bits<0>;
using SystemFlag = Bits<2>;
using KeyboardDisabled = Bits<4>;
using Translate = Bits<6>;
}  // namespace command_byte

// The controller's status register (port 64h).
namespace status {
using OutputFull = Bits<0>;
using SystemFlag = Bits<2>;
using LastWriteWasCommand = Bits<3>;
using NotInhibited = Bits<4>;
}  // namespace status

// Port 61h: the bits that read the hardware rather than what was written.
namespace port_b {
using RefreshToggle = Bits<4>;
using Timer2Output = Bits<5>;
// Comes to 30h. read_port_61 clears these bits from the written value before it puts the live ones
// in.
constexpr std::uint8_t kReadOnly = RefreshToggle::kMask | Timer2Output::kMask;
}  // namespace port_b

// The typematic byte of command F3h: the rate in bits 0 to 4, the delay in 5 and 6.
namespace typematic {
using Rate = Bits<0, 5>;
using Delay = Bits<5, 2>;
// Repeats a second in tenths, for each rate from 00h (30.0) to 1Fh (2.0).
constexpr std::uint16_t kRateTenths[32] = {300, 267, 240, 218, 207, 185, 171, 160, 150, 133, 120,
                                           109, 100, 92,  86,  80,  75,  67,  60,  55,  50,  46,
                                           43,  40,  37,  33,  30,  27,  25,  23,  21,  20};
// The two delay bits count from zero and set_typematic adds one, so they reach from 250 ms (0) to
// 1000 ms (3).
constexpr Picoseconds kDelayStepPs = 250 * kPicosecondsPerMillisecond;
}  // namespace typematic

}  // namespace

std::span<const PortRange> Keyboard::ports() const {
  return kPorts;
}

// Only a read of port 60h changes anything here; 61h and 64h can be polled without effect on the
// byte stream.
std::uint8_t Keyboard::read(std::uint16_t port) {
  switch (port) {
    case kDataPort:
      return read_data();
    case kPortB:
      return read_port_61();
    default:
      return read_status();
  }
}

void Keyboard::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDataPort:
      last_write_to_command_port_ = false;
      // A controller command still waiting for its data claims this byte first, so the keyboard
      // never sees it. After D1h to port 64h, for example, FFh on port 60h sets the output port
      // and does not reset the keyboard.
      if (controller_expects_ != ControllerExpects::kNothing) {
        controller_data(value);
      } else {
        keyboard_command(value);
      }
      break;
    case kPortB:
      port_b_ = value;
      break;
    default:
      last_write_to_command_port_ = true;
      controller_command(value);
      break;
  }
  // The command handlers change only the state. This one call covers all of them: a new answer, a
  // new controller reply, or an interface just enabled or disabled.
  schedule_byte();
}

// ---- the keyboard's buffer ----

void Keyboard::put_in_buffer(std::uint8_t byte, Picoseconds now) {
  if (bytes_ahead_of_overrun_ >= 0) return;  // lost until the overrun code has gone
  // An idle keyboard may have a ready time long past, so it is brought up to now. A ready time
  // still ahead is kept, as the gap after the last read has not run out.
  if (!keyboard_has_bytes() && keyboard_ready_ps_ < now) keyboard_ready_ps_ = now;
  if (buffer_.size() >= kBufferBytes) {
    bytes_ahead_of_overrun_ = static_cast<int>(buffer_.size());
    byte = kOverrunCode;
  }
  buffer_.push_back(byte);
  schedule_byte();
}

// Needs at least one byte in answers_ or buffer_, which next_byte checks. Answers go first and do
// not count towards the overrun position, as that counts places in buffer_ alone.
void Keyboard::take_from_buffer() {
  if (!answers_.empty()) {
    last_sent_ = answers_.front();
    answers_.pop_front();
  } else {
    last_sent_ = buffer_.front();
    buffer_.pop_front();
    if (bytes_ahead_of_overrun_ >= 0) --bytes_ahead_of_overrun_;
  }
  present(last_sent_);
}

// The overrun marker must go together with the bytes: if it stayed set, put_in_buffer would drop
// every later key byte. Commands call this before answer, or their own acknowledgement would be
// lost.
void Keyboard::clear_buffer() {
  answers_.clear();
  buffer_.clear();
  bytes_ahead_of_overrun_ = -1;
}

// Goes round the overrun logic of put_in_buffer. An overrun code already waiting keeps its
// position, since new bytes are added behind it.
void Keyboard::send_bytes(const std::uint8_t* bytes, std::size_t count, Picoseconds now) {
  if (count == 0) return;
  if (!keyboard_has_bytes() && keyboard_ready_ps_ < now) keyboard_ready_ps_ = now;
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  schedule_byte();
}

void Keyboard::answer(std::initializer_list<std::uint8_t> bytes) {
  // The keyboard answers within a byte gap of the command, before its key bytes.
  answers_.insert(answers_.end(), bytes);
  // The ready time only moves later here, so a command cannot shorten a wait already running. The
  // timer itself is set by schedule_byte at the end of write.
  const Picoseconds ready = now() + byte_gap_ps_;
  if (keyboard_ready_ps_ < ready) keyboard_ready_ps_ = ready;
}

// ---- keys ----

void Keyboard::send_make(PcKey key, Picoseconds now) {
  if (key == PcKey::kPrintScreen) {
    for (std::uint8_t b : {0xE0, 0x2A, 0xE0, 0x37}) put_in_buffer(b, now);
  } else if (key == PcKey::kPause) {
    if (is_down(PcKey::kLeftCtrl) || is_down(PcKey::kRightCtrl)) {
      for (std::uint8_t b : {0xE0, 0x46, 0xE0, 0xC6}) put_in_buffer(b, now);  // Break
    } else {
      for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) put_in_buffer(b, now);
    }
  } else {
    if (is_grey(key)) put_in_buffer(0xE0, now);
    put_in_buffer(make_code(key), now);
  }
}

// A release is the make code with bit 7 set: left Ctrl, 1Dh, gives 9Dh, and the grey Up key gives
// E0h C8h.
void Keyboard::send_break(PcKey key, Picoseconds now) {
  if (key == PcKey::kPause) return;  // Pause sends nothing on release
  if (key == PcKey::kPrintScreen) {
    for (std::uint8_t b : {0xE0, 0xB7, 0xE0, 0xAA}) put_in_buffer(b, now);
    return;
  }
  if (is_grey(key)) put_in_buffer(0xE0, now);
  put_in_buffer(static_cast<std::uint8_t>(make_code(key) | 0x80), now);
}

void Keyboard::key_down(PcKey key, Picoseconds now) {
  // Returns before the key enters down_, so its later release finds nothing to erase and sends no
  // break code either.
  if (!scanning_) return;                 // a keyboard that does not scan sees no key go down
  if (!down_.insert(key).second) return;  // already down: host repeat is ignored
  send_make(key, now);
  // The newest key takes the repeat over from the one before. A key that does not repeat still
  // ends the earlier key's repeat.
  if (repeats(key)) {
    typematic_active_ = true;
    typematic_key_ = key;
    typematic_origin_ps_ = now + typematic_delay_ps_;
    typematic_count_ = 0;
  } else {
    typematic_active_ = false;
  }
  update_typematic();
}

// Releasing a key other than the repeating one leaves the repeat running. The key leaves down_
// even while scanning is off, so that it can be pressed anew later; just its break code is left
// out.
void Keyboard::key_up(PcKey key, Picoseconds now) {
  if (down_.erase(key) == 0) return;
  if (typematic_active_ && typematic_key_ == key) stop_typematic();
  if (scanning_) send_break(key, now);
}

// key_up erases the key it is given, so the set shrinks on each turn and the loop ends.
void Keyboard::release_all(Picoseconds now) {
  while (!down_.empty()) key_up(*down_.begin(), now);
}

// Each repeat is timed from the origin by its count, not from the repeat before, so rounding does
// not add up. At the default rate count 0 falls on the origin and count 1 about 91.7 ms after it.
void Keyboard::update_typematic() {
  repeat_timer_.set(typematic_active_
                        ? time_after_periods(typematic_origin_ps_, typematic_count_,
                                             kTypematicPeriodNumPs, typematic_rate_tenths_)
                        : kNever);
}

void Keyboard::stop_typematic() {
  typematic_active_ = false;
  update_typematic();
}

// ---- commands ----

void Keyboard::set_defaults() {
  typematic_delay_ps_ = kTypematicDelayPs;
  typematic_rate_tenths_ = kTypematicPeriodDen;
  stop_typematic();
}

// For 2Bh the delay bits are 1, giving (1 + 1) * 250 = 500 ms, and the rate bits are 11, giving
// 109 tenths or 10.9 a second. Five rate bits cannot reach past the 32 entries.
void Keyboard::set_typematic(std::uint8_t value) {
  typematic_delay_ps_ = (typematic::Delay::of(value) + 1) * typematic::kDelayStepPs;
  typematic_rate_tenths_ = typematic::kRateTenths[typematic::Rate::of(value)];
}

void Keyboard::keyboard_command(std::uint8_t value) {
  // The byte after EDh or F3h is their data, unless it is a command (bit 7 set).
  const KeyboardExpects expects = keyboard_expects_;
  // Cleared before the byte is looked at, so a command sent in place of data drops the unfinished
  // one: EDh followed by F4h enables scanning and leaves the LEDs alone.
  keyboard_expects_ = KeyboardExpects::kCommand;
  if (expects != KeyboardExpects::kCommand && (value & 0x80) == 0) {
    if (expects == KeyboardExpects::kLeds) {
      leds_ = static_cast<std::uint8_t>(value & 0x07);
    } else {
      set_typematic(value);
    }
    answer({kAcknowledge});
    return;
  }
  switch (value) {
    case keyboard_command::kSetLeds:
      keyboard_expects_ = KeyboardExpects::kLeds;
      answer({kAcknowledge});
      return;
    case keyboard_command::kSetTypematic:
      keyboard_expects_ = KeyboardExpects::kTypematic;
      answer({kAcknowledge});
      return;
    case keyboard_command::kEcho:
      answer({keyboard_command::kEcho});
      return;
    case keyboard_command::kIdentify:
      answer({kAcknowledge, kKeyboardId,
              command_byte::Translate::of(command_byte_) ? kKeyboardIdSecondTranslated
                                                         : kKeyboardIdSecond});
      return;
    case keyboard_command::kEnable:
      clear_buffer();
      scanning_ = true;
      answer({kAcknowledge});
      return;
    case keyboard_command::kDisable:
      clear_buffer();
      set_defaults();
      scanning_ = false;
      answer({kAcknowledge});
      return;
    case keyboard_command::kSetDefaults:
      clear_buffer();
      set_defaults();
      answer({kAcknowledge});
      return;
    case keyboard_command::kResend:
      // last_sent_ survives clear_buffer, and it holds keyboard bytes only: controller replies go
      // to present without passing through take_from_buffer.
      answer({last_sent_});
      return;
    case keyboard_command::kReset:
      clear_buffer();
      set_defaults();
      leds_ = 0;
      scanning_ = false;  // until the self-test has passed
      answer({kAcknowledge});
      // The timer ends in self_test_passed, which turns scanning on again. A second reset before
      // then starts the wait afresh.
      self_test_timer_.set(now() + kSelfTestPs);
      return;
    default:
      answer({kResendRequest});
      return;
  }
}

void Keyboard::controller_answer(std::uint8_t value) {
  // One answer waits for the output buffer; a later command's replaces it.
  controller_answer_ = value;
  controller_answer_waiting_ = true;
}

void Keyboard::controller_command(std::uint8_t value) {
  // Any new command drops one that was still waiting for its data byte.
  controller_expects_ = ControllerExpects::kNothing;
  switch (value) {
    case controller_command::kReadCommandByte:
      controller_answer(command_byte_);
      return;
    case controller_command::kWriteCommandByte:
      controller_expects_ = ControllerExpects::kCommandByte;
      return;
    case controller_command::kSelfTest:
      controller_answer(kControllerSelfTestPassed);
      return;
    case controller_command::kInterfaceTest:
      controller_answer(kInterfaceTestPassed);
      return;
    case controller_command::kDisableKeyboard:
      command_byte_ = command_byte::KeyboardDisabled::with(command_byte_, 1);
      return;
    case controller_command::kEnableKeyboard:
      command_byte_ = command_byte::KeyboardDisabled::with(command_byte_, 0);
      return;
    case controller_command::kReadOutputPort:
      controller_answer(output_port_);
      return;
    case controller_command::kWriteOutputPort:
      controller_expects_ = ControllerExpects::kOutputPort;
      return;
    default:
      return;  // other controller commands are not taken
  }
}

// Called only while controller_expects_ is not kNothing, so the else branch can only mean the
// output port. The expectation is then cleared, and the next byte goes to the keyboard.
void Keyboard::controller_data(std::uint8_t value) {
  if (controller_expects_ == ControllerExpects::kCommandByte) {
    command_byte_ = static_cast<std::uint8_t>(value & 0x7F);  // bit 7 is always 0
  } else {
    output_port_ = value;
  }
  controller_expects_ = ControllerExpects::kNothing;
}

// ---- the controller ----

bool Keyboard::interface_enabled() const {
  return command_byte::KeyboardDisabled::of(command_byte_) == 0;
}

// Callers make sure the output buffer is empty, as a byte not yet read would be overwritten. With
// the interrupt bit clear, the program can still find the byte by polling status bit 0.
void Keyboard::present(std::uint8_t byte) {
  output_ = byte;
  output_full_ = true;
  if (command_byte::KeyboardInterrupt::of(command_byte_)) irq1_.raise();
}

// A full output buffer stops the timer until read_data empties it. The controller's reply goes
// ahead of keyboard bytes, waits for no gap, and comes even while the keyboard interface is
// disabled.
void Keyboard::schedule_byte() {
  Picoseconds byte = kNever;
  if (!output_full_) {
    if (controller_answer_waiting_) {
      byte = now();
    } else if (keyboard_has_bytes() && interface_enabled()) {
      byte = keyboard_ready_ps_;
    }
  }
  byte_timer_.set(byte);
}

void Keyboard::self_test_passed() {
  scanning_ = true;
  put_in_buffer(kSelfTestPassed, now());
}

// The count goes up before the timer is set, so the timer moves on to the next repeat instead of
// staying at the one now being sent.
void Keyboard::repeat() {
  ++typematic_count_;
  update_typematic();
  send_make(typematic_key_, now());
}

// Tests the same conditions as schedule_byte again before it takes a byte, then sets the timer for
// whatever remains.
void Keyboard::next_byte() {
  if (!output_full_) {
    if (controller_answer_waiting_) {
      controller_answer_waiting_ = false;
      present(controller_answer_);
    } else if (keyboard_has_bytes() && interface_enabled() && keyboard_ready_ps_ <= now()) {
      take_from_buffer();
    }
  }
  schedule_byte();
}

// The gap to the keyboard's next byte starts at this read. Reading again while the buffer is empty
// returns the same byte and does not restart the gap.
std::uint8_t Keyboard::read_data() {
  if (output_full_) {
    output_full_ = false;
    keyboard_ready_ps_ = now() + byte_gap_ps_;
    schedule_byte();
  }
  return output_;
}

std::uint8_t Keyboard::read_status() const {
  std::uint8_t value = 0;
  value = status::OutputFull::with(value, output_full_ ? 1 : 0);
  value = status::SystemFlag::with(value, command_byte::SystemFlag::of(command_byte_));
  value = status::LastWriteWasCommand::with(value, last_write_to_command_port_ ? 1 : 0);
  value = status::NotInhibited::with(value, 1);
  return value;
}

// Bit 4 is the lowest bit of the number of refresh periods so far: at 20 µs one has passed and it
// reads 1, at 31 µs two have and it reads 0. Programs can time short delays by watching it change.
std::uint8_t Keyboard::read_port_61() const {
  const std::uint64_t refreshes = periods_in(now(), kRefreshPeriodNumPs, kRefreshPeriodDen);
  std::uint8_t value = static_cast<std::uint8_t>(port_b_ & ~port_b::kReadOnly);
  value = port_b::RefreshToggle::with(value, static_cast<unsigned>(refreshes & 1));
  value = port_b::Timer2Output::with(value, 1);
  return value;
}

}  // namespace pc
