// VGAX: the register and memory work of the tweaked mode, in the order the
// adapter needs it.
#include "lib/VGAX.h"

#include "lib/VGA.h"

namespace {

// Read-modify-write of an indexed register: index to the index port, read the
// data port, write back with `bClear` cleared and `bSet` set.
void modify_register(WORD wIndex_Port, BYTE bIndex, BYTE bClear, BYTE bSet) {
  outportb(wIndex_Port, bIndex);
  BYTE bValue = inportb(static_cast<WORD>(wIndex_Port + 1));
  outportb(static_cast<WORD>(wIndex_Port + 1), static_cast<BYTE>((bValue & ~bClear) | bSet));
}

}  // namespace

void init_tweaked_mode() {
  REGS Regs;
  Regs.ax = 0x0013;
  int86(0x10, &Regs, &Regs);
  disable();
  outportb(0x3C8, 0x00);  // all 256 colours black
  for (int i = 0; i < 768; ++i) outportb(0x3C9, 0x00);
  modify_register(0x3C4, 0x04, 0x08, 0x04);  // chain-4 off, odd/even disable on
  modify_register(0x3CE, 0x05, 0x10, 0x00);  // odd/even off
  modify_register(0x3CE, 0x06, 0x02, 0x00);  // chain odd/even off
  modify_register(0x3D4, 0x14, 0x40, 0x00);  // double-word addressing off
  modify_register(0x3D4, 0x17, 0x00, 0x40);  // byte addressing
  outport(0x3C4, 0x0F02);                    // map mask: all four planes
  for (DWORD dw = 0; dw < 32768; ++dw) video_write_word(static_cast<WORD>(dw * 2), 0x0000);
  inportb(0x3DA);          // the attribute flip-flop to its index state
  outportb(0x3C0, 0x10);   // mode control, display blanked
  outportb(0x3C0, 0x61);   // graphics, pixel panning mode, 8-bit colour
  outport(0x3D4, 0x000C);  // display start address 0
  outport(0x3D4, 0x000D);
  inportb(0x3DA);
  outportb(0x3C0, 0x33);  // horizontal pixel panning, display on again
  outportb(0x3C0, 0x00);
  enable();
}

void set_display_offset(WORD wOffset) {
  outport(0x3D4, static_cast<WORD>(0x0C | (wOffset & 0xFF00)));
  outport(0x3D4, static_cast<WORD>(0x0D | (wOffset & 0x00FF) << 8));
}

void set_display_width(WORD wWidth) {
  outport(0x3D4, static_cast<WORD>(0x13 | ((wWidth >> 1) & 0xFF) << 8));
}

void clear_screen(BYTE bColor) {
  // The page's size in bytes modulo 65,536, halved, is the number of words.
  // Each byte written fills four pixels, one in each plane; offsets wrap
  // within the 64 KB window, so a fill that runs past its end stays in video memory.
  const WORD wSize = static_cast<WORD>(static_cast<DWORD>(wBytes_Per_Line) * (yMax + 1u));
  const WORD wCount = static_cast<WORD>(wSize >> 1);
  WORD wValue = static_cast<WORD>(bColor | bColor << 8);
  WORD wOffset = wVideo_Offset;
  for (WORD w = 0; w < wCount; ++w) {
    video_write_word(wOffset, wValue);
    wOffset = static_cast<WORD>(wOffset + 2);
  }
}
