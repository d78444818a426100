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
  outportb(DAC_WRITE_INDEX, 0x00);  // all 256 colours black
  for (int i = 0; i < 768; ++i) outportb(DAC_DATA, 0x00);
  modify_register(SEQUENCER_INDEX, MEMORY_MODE, 0x08, 0x04);    // chain-4 off, odd/even disable on
  modify_register(GRAPHICS_INDEX, GRAPHICS_MODE, 0x10, 0x00);   // odd/even off
  modify_register(GRAPHICS_INDEX, MISCELLANEOUS, 0x02, 0x00);   // chain odd/even off
  modify_register(CRTC_INDEX, UNDERLINE_LOCATION, 0x40, 0x00);  // double-word addressing off
  modify_register(CRTC_INDEX, CRTC_MODE_CONTROL, 0x00, 0x40);   // byte addressing
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
  for (DWORD dw = 0; dw < 32768; ++dw) video_write_word(static_cast<WORD>(dw * 2), 0x0000);
  inportb(INPUT_STATUS_1);                            // the attribute flip-flop to its index state
  outportb(ATTRIBUTE_INDEX, ATTRIBUTE_MODE_CONTROL);  // display blanked
  outportb(ATTRIBUTE_INDEX, 0x61);                    // graphics, pixel panning mode, 8-bit colour
  WRITE_REGISTER(CRTC_INDEX, START_ADDRESS_HIGH, 0x00);  // display start address 0
  WRITE_REGISTER(CRTC_INDEX, START_ADDRESS_LOW, 0x00);
  inportb(INPUT_STATUS_1);
  outportb(ATTRIBUTE_INDEX, PALETTE_ADDRESS_SOURCE | HORIZONTAL_PIXEL_PANNING);  // display on again
  outportb(ATTRIBUTE_INDEX, 0x00);
  enable();
}

void set_display_offset(WORD wOffset) {
  WRITE_REGISTER(CRTC_INDEX, START_ADDRESS_HIGH, static_cast<BYTE>(wOffset >> 8));
  WRITE_REGISTER(CRTC_INDEX, START_ADDRESS_LOW, static_cast<BYTE>(wOffset));
}

void set_display_width(WORD wWidth) {
  WRITE_REGISTER(CRTC_INDEX, CRTC_OFFSET, static_cast<BYTE>(wWidth >> 1));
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
