// The library's side of the machine: the plain calls through which the demo
// library reaches the PC, named as a DOS C compiler's run time names them, so
// the library reads as it would on DOS. Ordinary memory is host memory; video
// memory is reached at 16-bit offsets in segment A000h, so offsets wrap within
// the 64 KB window exactly as on the real adapter.
#pragma once

#include <cstdint>

#include "platform/machine.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::uint8_t;

using REGS = pc::Registers;

inline BYTE inportb(WORD port) {
  return pc::Machine::current().in(port);
}
inline void outportb(WORD port, BYTE value) {
  pc::Machine::current().out(port, value);
}
inline WORD inport(WORD port) {
  return pc::Machine::current().in_word(port);
}
// A 16-bit write: the low byte to `port`, the high byte to `port` + 1.
inline void outport(WORD port, WORD value) {
  pc::Machine::current().out_word(port, value);
}

inline void disable() {
  pc::Machine::current().disable_interrupts();
}
inline void enable() {
  pc::Machine::current().enable_interrupts();
}

// Software interrupt `number` with the register block; returns AX after the call.
inline WORD int86(int number, REGS* in, REGS* out) {
  *out = *in;
  return pc::Machine::current().software_interrupt(number, *out);
}

inline BYTE peekb(WORD segment, WORD offset) {
  return pc::Machine::current().read_byte(segment, offset);
}
inline void pokeb(WORD segment, WORD offset, BYTE value) {
  pc::Machine::current().write_byte(segment, offset, value);
}
inline WORD peek(WORD segment, WORD offset) {
  return pc::Machine::current().read_word(segment, offset);
}
inline void poke(WORD segment, WORD offset, WORD value) {
  pc::Machine::current().write_word(segment, offset, value);
}

// Video memory at A000h:offset.
inline BYTE video_read(WORD offset) {
  return pc::Machine::current().vga().cpu_read(offset);
}
inline void video_write(WORD offset, BYTE value) {
  pc::Machine::current().vga().cpu_write(offset, value);
}
inline void video_write_word(WORD offset, WORD value) {
  pc::Vga& vga = pc::Machine::current().vga();
  vga.cpu_write(offset, static_cast<BYTE>(value));
  vga.cpu_write(static_cast<WORD>(offset + 1), static_cast<BYTE>(value >> 8));
}

// The idle point: waits, as HLT does, until the next thing the hardware does.
inline void idle() {
  pc::Machine::current().idle();
}

// The far address of a routine, and a far call through one.
inline DWORD far_address(void (*routine)()) {
  return pc::Machine::current().far_address(routine);
}
inline void call_far(DWORD address) {
  pc::Machine::current().call_far(address);
}

// The run time's exit(): the exit sequence runs, then the process ends with `code`.
[[noreturn]] inline void dos_exit(int code) {
  pc::Machine::current().exit_process(code);
}

// A fatal error is ending the program: a request to stop (window closed,
// Ctrl+C) must not end it first with the code of a normal end.
inline void hold_stop_requests() {
  pc::Machine::current().hold_stop_requests();
}

inline WORD lo_word(DWORD value) {
  return static_cast<WORD>(value);
}
inline WORD hi_word(DWORD value) {
  return static_cast<WORD>(value >> 16);
}
