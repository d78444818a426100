// VGA: the tweaked 320x200x256 mode with four video pages, the page table and
// the page-state globals through which every drawing routine finds its page.
// The register-level work is in VGAX.
#pragma once

#include "lib/VGAX.h"

struct video_page {
  WORD xMax;
  WORD yMax;
  WORD wBytes_Per_Line;
  WORD wOffset;
};

extern const video_page Standard_Video_Pages[4];
extern video_page Video_Pages[4];

extern BOOL blPixel_Mask;
extern WORD xMax;
extern WORD yMax;
extern WORD wBytes_Per_Line;
extern WORD wVideo_Offset;
extern WORD wRestore_Offset;
extern BYTE bDisplay_Page;
extern BYTE bWrite_Page;
extern BYTE bRestore_Page;

void set_graphics_mode();
void set_text_mode();
void set_video_pages(const video_page* lpVideo_Pages);
void set_display_page(BYTE bPage_Number);
void set_write_page(BYTE bPage_Number);
void set_restore_page(BYTE bPage_Number);
void scroll_display_page(int16_t iNumber_Of_Lines);
void scroll_write_page(int16_t iNumber_Of_Lines);
void scroll_restore_page(int16_t iNumber_Of_Lines);
void set_bit_mask(BYTE bMask);
