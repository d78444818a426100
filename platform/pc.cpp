// The library's door: each call goes to the current machine.
#include "platform/pc.h"

#include "platform/machine.h"

// current() dereferences the machine pointer without a check, so a machine must have been made
// current before the first call through this door.
BYTE inportb(WORD port) {
  return pc::Machine::current().in(port);
}
void outportb(WORD port, BYTE value) {
  pc::Machine::current().out(port, value);
}
WORD inport(WORD port) {
  return pc::Machine::current().in_word(port);
}
void outport(WORD port, WORD value) {
  pc::Machine::current().out_word(port, value);
}

// Only clears the flag: requests raised meanwhile stay in the interrupt controller until an access
// ends with the flag set again.
void disable() {
  pc::Machine::current().disable_interrupts();
}
void enable() {
  pc::Machine::current().enable_interrupts();
}

// The copy comes first, so the call works on *out and leaves *in as it was, unless both point to
// one block.
WORD int86(int number, REGS* in, REGS* out) {
  *out = *in;
  return pc::Machine::current().software_interrupt(number, *out);
}

// The address is segment * 16 + offset, cut to 20 bits: FFFFh:0010h reaches byte 00000h.
BYTE peekb(WORD segment, WORD offset) {
  return pc::Machine::current().read_byte(segment, offset);
}
void pokeb(WORD segment, WORD offset, BYTE value) {
  pc::Machine::current().write_byte(segment, offset, value);
}
WORD peek(WORD segment, WORD offset) {
  return pc::Machine::current().read_word(segment, offset);
}
void poke(WORD segment, WORD offset, WORD value) {
  pc::Machine::current().write_word(segment, offset, value);
}

void idle() {
  pc::Machine::current().idle();
}

DWORD far_address(void (*routine)()) {
  return pc::Machine::current().far_address(routine);
}
void call_far(DWORD address) {
  pc::Machine::current().call_far(address);
}

void dos_exit(int code) {
  pc::Machine::current().exit_process(code);
}
