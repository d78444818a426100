// PALETTE: a palette object holding its own table of 256 DAC colours, edited
// entry by entry and moved to and from the DAC, and the fade of the DAC to
// black. The DAC transfers are in PALETTEX.
//
// The table is allocated by the constructor and freed by the destructor; its
// contents are undefined until assign or load_palette fills it. Should the
// allocation fail without ending the program, the table stays null and every
// member does nothing (get_palette_index then returns black).
#pragma once

#include "lib/PALETTEX.h"

class palette {
 public:
  palette_index* lpPalette;

  palette();
  ~palette();
  palette(const palette&) = delete;
  palette& operator=(const palette&) = delete;

  // Copies the caller's 256 colours (768 bytes) into the table.
  void assign(const palette_index* _lpPalette);
  // DAC colours bBegin to bEnd, both included, into the same entries.
  void load_palette(BYTE bBegin, BYTE bEnd);
  // Entries bBegin to bEnd, both included, to the same DAC colours.
  void save_palette(BYTE bBegin, BYTE bEnd);
  palette_index get_palette_index(BYTE bNumber);
  void set_palette_index(BYTE bNumber, palette_index Palette_Index);
  void copy_palette_index(BYTE bDest, BYTE bSource);
  void swap_palette_index(BYTE bDest, BYTE bSource);
  // Entries bBegin up to but not including bEnd := Palette_Index; never entry 255.
  void clear_palette(BYTE bBegin, BYTE bEnd, palette_index Palette_Index);
};

// Darkens the DAC to black, every component one step per pass, waiting
// bDelay retraces before each pass; makes the brightest component + 1 passes.
// Needs the retrace timer.
void fade_out(BYTE bDelay);
