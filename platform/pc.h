// The library's side of the machine: the plain calls through which the demo
// library reaches the PC, named as a DOS C compiler's run time names them, so
// the library reads as it would on DOS. Ordinary memory is host memory; video
// memory is reached at 16-bit offsets in segment A000h, so offsets wrap within
// the 64 KB window exactly as on the real adapter.
//
// The door holds only what its calls need: a video memory byte is a few
// inline instructions, everything else is a call into the machine.
#pragma once

#include <cstdint>

#include "platform/registers.h"
#include "platform/vga/video_window.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::uint8_t;

using REGS = pc::Registers;

BYTE inportb(WORD port);
void outportb(WORD port, BYTE value);
// A 16-bit read: the low byte from `port`, the high byte from `port` + 1.
WORD inport(WORD port);
// A 16-bit write: the low byte to `port`, the high byte to `port` + 1.
void outport(WORD port, WORD value);

void disable();
void enable();

// Software interrupt `number` with the register block; returns AX after the call.
WORD int86(int number, REGS* in, REGS* out);

BYTE peekb(WORD segment, WORD offset);
void pokeb(WORD segment, WORD offset, BYTE value);
WORD peek(WORD segment, WORD offset);
void poke(WORD segment, WORD offset, WORD value);

// Video memory at A000h:offset.
// The window at A000h, held by a drawing loop as a DOS program holds A000h in
// ES for a loop: Video.write(offset, value) is video_write(offset, value)
// without finding the machine's window again at every byte. It reads and
// writes bytes, and nothing else.
using VIDEO_WINDOW = pc::VideoWindow;
inline VIDEO_WINDOW& video_window() {
  return pc::VideoWindow::current();
}
inline BYTE video_read(WORD offset) {
  return pc::VideoWindow::current().read(offset);
}
inline void video_write(WORD offset, BYTE value) {
  pc::VideoWindow::current().write(offset, value);
}
inline void video_write_word(WORD offset, WORD value) {
  VIDEO_WINDOW& window = pc::VideoWindow::current();
  window.write(offset, static_cast<BYTE>(value));
  window.write(static_cast<WORD>(offset + 1), static_cast<BYTE>(value >> 8));
}

// The idle point: waits, as HLT does, until the next thing the hardware does.
void idle();

// The far address of a routine, and a far call through one.
DWORD far_address(void (*routine)());
void call_far(DWORD address);

// The run time's exit(): the exit sequence runs, then the process ends with `code`.
[[noreturn]] void dos_exit(int code);

inline WORD lo_word(DWORD value) {
  return static_cast<WORD>(value);
}
inline WORD hi_word(DWORD value) {
  return static_cast<WORD>(value >> 16);
}
