// PALETTEX: transfers between a colour table in memory and the VGA's DAC.
//
// A colour table is 256 palette_index entries, 768 bytes in the DAC's own
// order (red, green, blue of colour 0, then of colour 1, ...), so a run of
// colours moves as one run of port accesses. Interrupts are disabled from the
// index write to the last data byte.
#pragma once

#include "platform/pc.h"

// One DAC colour; each component is an intensity of 0 to 63.
struct palette_index {
  BYTE r;
  BYTE g;
  BYTE b;
};

// DAC colours bBegin to bEnd, both included, into the same entries of lpPalette.
// A first colour above the last transfers nothing; the last is taken as at most 255.
void load_palette(WORD bBegin, WORD bEnd, palette_index* lpPalette);
// Entries bBegin to bEnd of lpPalette, both included, into the same DAC colours.
void save_palette(WORD bBegin, WORD bEnd, const palette_index* lpPalette);
