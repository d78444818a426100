#include "platform/bios/bios.h"

#include "platform/bios/video_modes.h"
#include "platform/machine.h"

namespace pc::bios {

namespace {

// The BIOS data area, segment 0040h.
constexpr std::uint16_t kDataSegment = 0x0040;
constexpr std::uint16_t kVideoMode = 0x0049;
constexpr std::uint16_t kTextColumns = 0x004A;
constexpr std::uint16_t kTimeOfDayLow = 0x006C;
constexpr std::uint16_t kTimeOfDayHigh = 0x006E;
constexpr std::uint16_t kMidnightPassed = 0x0070;
constexpr std::uint16_t kVideoControl = 0x0087;  // bit 7: memory kept by the last mode set

void timer_interrupt() {
  Machine& machine = Machine::current();
  std::uint32_t ticks = time_of_day(machine) + 1;
  // A count of 1800AFh steps to 1800B0h and becomes 0; >= also catches a larger count that a
  // program stored.
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    machine.write_byte(kDataSegment, kMidnightPassed, 1);
  }
  machine.write_word(kDataSegment, kTimeOfDayLow, static_cast<std::uint16_t>(ticks));
  machine.write_word(kDataSegment, kTimeOfDayHigh, static_cast<std::uint16_t>(ticks >> 16));
  // End of interrupt to the interrupt controller, without which it holds back further interrupts
  // of this and lower priority.
  machine.out(0x20, 0x20);
}

// Loads the mode into the adapter and notes it in the BIOS data area, with
// whether memory was kept.
void set_mode(Machine& machine, bool mode_13h, bool keep_memory) {
  const VideoMode& mode = bios_video_mode(mode_13h);
  machine.vga().set_mode(mode, keep_memory);
  machine.write_byte(kDataSegment, kVideoMode, mode.number);
  machine.write_byte(kDataSegment, kTextColumns, mode_13h ? 40 : 80);
  machine.write_byte(
      kDataSegment, kVideoControl,
      static_cast<std::uint8_t>((machine.read_byte(kDataSegment, kVideoControl) & 0x7F) |
                                (keep_memory ? 0x80 : 0x00)));
}

void keyboard_interrupt() {
  Machine& machine = Machine::current();
  machine.in(0x60);
  const std::uint8_t port_b = machine.in(0x61);
  // Bit 7 is pulsed high, then port 61h gets its earlier value back, so its other bits keep their
  // state.
  machine.out(0x61, port_b | 0x80);
  machine.out(0x61, port_b);
  machine.out(0x20, 0x20);
}

}  // namespace

void install(Machine& machine) {
  machine.place_routine(kTimerHandler, &timer_interrupt);
  machine.place_routine(kKeyboardHandler, &keyboard_interrupt);
  machine.set_vector(0x08, kTimerHandler);
  machine.set_vector(0x09, kKeyboardHandler);
  set_mode(machine, false, false);
}

std::uint32_t time_of_day(const Machine& machine) {
  return static_cast<std::uint32_t>(machine.read_word(kDataSegment, kTimeOfDayHigh)) << 16 |
         machine.read_word(kDataSegment, kTimeOfDayLow);
}

void video_service(Machine& machine, Registers& regs) {
  switch (regs.ah()) {
    case 0x00: {
      // Bit 7 of the mode number keeps video memory; the BIOS notes it in
      // bit 7 of 0040:0087 and gives it back with the mode (AH = 0Fh).
      // The text mode stands for every mode but 13h.
      set_mode(machine, (regs.al() & 0x7F) == 0x13, (regs.al() & 0x80) != 0);
      break;
    }
    case 0x0F:
      regs.set_al(
          static_cast<std::uint8_t>(machine.read_byte(kDataSegment, kVideoMode) |
                                    (machine.read_byte(kDataSegment, kVideoControl) & 0x80)));
      regs.set_ah(machine.read_byte(kDataSegment, kTextColumns));
      break;
    default:
      break;
  }
}

}  // namespace pc::bios
