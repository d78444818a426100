// The BIOS of the PC: what it leaves at power-on, its handlers of interrupts
// 08h and 09h, and its video service (interrupt 10h). The register values
// and colours its mode set loads are in platform/bios/video_modes.h and
// platform/bios/bios_palette.h.
//
// The handlers are routines of the machine at their usual addresses, in the
// vector table at power-on, so that tests can see a program put them back:
// - 08h (F000:FEA5), from IRQ 0: counts the time of day at 0040:006Ch, notes
//   midnight at 0040:0070h when the count passes a day, and ends the interrupt;
// - 09h (F000:E987), from IRQ 1: reads the keyboard byte from port 60h and
//   acknowledges it through bit 7 of port 61h, and ends the interrupt (its key
//   buffer is not emulated).
// The video service sets a mode (AH = 00h: 13h, or the text mode 03h that
// stands for every other mode; bit 7 of AL keeps video memory) and gives it
// back (AH = 0Fh), with the BIOS data area's mode, columns and bit 7 of
// 0040:0087h kept as the BIOS keeps them.
#pragma once

#include <cstdint>

#include "platform/registers.h"

namespace pc {

class Machine;

namespace bios {

inline constexpr std::uint32_t kTimerHandler = 0xF000FEA5;
inline constexpr std::uint32_t kKeyboardHandler = 0xF000E987;
// Timer ticks in a day at the BIOS rate, after which the count starts again.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// Power-on as DOS leaves the PC: the handlers in the vector table, text mode 03h set.
void install(Machine& machine);
// Interrupt 10h.
void video_service(Machine& machine, Registers& regs);
// The time-of-day count at 0040:006Ch.
std::uint32_t time_of_day(const Machine& machine);

}  // namespace bios
}  // namespace pc
