// VGA: the page table, the page-state globals, mode changes, page flipping
// and scrolling. Page numbers index a table of four; a number above 3 is taken
// modulo 4, so no page function reaches past the table.
#include "lib/VGA.h"

// Pages start 0x4000 (16384) bytes apart, and one page of 200 rows at 80 bytes takes 16000, so 384
// bytes stay free behind each.
const video_page Standard_Video_Pages[4] = {
    {319, 199, 80, 0x0000}, {319, 199, 80, 0x4000}, {319, 199, 80, 0x8000}, {319, 199, 80, 0xC000}};
video_page Video_Pages[4];

BOOL blPixel_Mask;
WORD xMax;
WORD yMax;
WORD wBytes_Per_Line;
WORD wVideo_Offset;
WORD wRestore_Offset;
BYTE bDisplay_Page;
BYTE bWrite_Page;
BYTE bRestore_Page;

namespace {

const video_page& page(BYTE bPage_Number) {
  return Video_Pages[bPage_Number & 3];
}

}  // namespace

void set_graphics_mode() {
  xMax = 319;
  yMax = 199;
  wBytes_Per_Line = 80;
  wVideo_Offset = 0;
  wRestore_Offset = 0;
  blPixel_Mask = 0;
  for (int i = 0; i < 4; ++i) Video_Pages[i] = Standard_Video_Pages[i];
  bDisplay_Page = 0;
  bWrite_Page = 0;
  init_tweaked_mode();
}

void set_text_mode() {
  xMax = 79;
  yMax = 24;
  wBytes_Per_Line = 80;
  wVideo_Offset = 0;
  wRestore_Offset = 0;
  blPixel_Mask = 0;
  REGS Regs;
  Regs.ax = 0x0003;
  int86(0x10, &Regs, &Regs);
}

// Only the table changes; the write, restore and display state copied from it keeps its old values
// until each page is set again.
void set_video_pages(const video_page* lpVideo_Pages) {
  for (int i = 0; i < 4; ++i) Video_Pages[i] = lpVideo_Pages[i];
}

void set_display_page(BYTE bPage_Number) {
  bDisplay_Page = bPage_Number;
  set_display_offset(page(bPage_Number).wOffset);
  if (page(bPage_Number).wBytes_Per_Line > 80)
    set_display_width(page(bPage_Number).wBytes_Per_Line);
}

void set_write_page(BYTE bPage_Number) {
  // The number is stored unreduced: page 5 uses entry 1 but bWrite_Page reads 5.
  bWrite_Page = bPage_Number;
  xMax = page(bPage_Number).xMax;
  yMax = page(bPage_Number).yMax;
  wBytes_Per_Line = page(bPage_Number).wBytes_Per_Line;
  wVideo_Offset = page(bPage_Number).wOffset;
}

void set_restore_page(BYTE bPage_Number) {
  bRestore_Page = bPage_Number;
  wRestore_Offset = page(bPage_Number).wOffset;
}

void scroll_display_page(int16_t iNumber_Of_Lines) {
  const video_page& Page = page(bDisplay_Page);
  // Counted from the page's own start, so calling twice with 10 on an 80-byte page still shows
  // offset +800.
  set_display_offset(static_cast<WORD>(Page.wOffset + Page.wBytes_Per_Line * iNumber_Of_Lines));
}

void scroll_write_page(int16_t iNumber_Of_Lines) {
  // Relative to the current offset, so two calls with 10 add 1600; set_write_page undoes the
  // scrolling. A negative count wraps in 16 bits: -1 from 0 gives 0xFFB0.
  wVideo_Offset =
      static_cast<WORD>(wVideo_Offset + page(bWrite_Page).wBytes_Per_Line * iNumber_Of_Lines);
}

void scroll_restore_page(int16_t iNumber_Of_Lines) {
  wRestore_Offset =
      static_cast<WORD>(wRestore_Offset + page(bRestore_Page).wBytes_Per_Line * iNumber_Of_Lines);
}

void set_bit_mask(BYTE bMask) {
  // Set bits take the written data, clear bits keep the VGA latches; the mask stays until
  // rewritten.
  WRITE_REGISTER(GRAPHICS_INDEX, BIT_MASK, bMask);
}
