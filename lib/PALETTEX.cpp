// PALETTEX: DAC transfers through the read index (3C7h), the write index
// (3C8h) and the data port (3C9h); the DAC steps to the next colour after
// every third data byte.
#include "lib/PALETTEX.h"

#include "lib/VGAX.h"

namespace {

constexpr WORD LAST_COLOR = 255;

// The number of bytes of colours bBegin to bEnd, or 0 for an empty range.
// The last colour is held to 255 so that no transfer leaves the 768-byte table.
WORD TRANSFER_SIZE(WORD bBegin, WORD bEnd) {
  if (bEnd > LAST_COLOR) bEnd = LAST_COLOR;
  if (bBegin > bEnd) return 0;
  return static_cast<WORD>((bEnd - bBegin + 1) * 3);
}

}  // namespace

void load_palette(WORD bBegin, WORD bEnd, palette_index* lpPalette) {
  WORD wCount = TRANSFER_SIZE(bBegin, bEnd);
  if (wCount == 0) return;
  BYTE* lpData = reinterpret_cast<BYTE*>(lpPalette) + 3 * bBegin;
  disable();
  outportb(DAC_READ_INDEX, static_cast<BYTE>(bBegin));
  for (WORD w = 0; w < wCount; ++w) lpData[w] = inportb(DAC_DATA);
  enable();
}

void save_palette(WORD bBegin, WORD bEnd, const palette_index* lpPalette) {
  WORD wCount = TRANSFER_SIZE(bBegin, bEnd);
  if (wCount == 0) return;
  const BYTE* lpData = reinterpret_cast<const BYTE*>(lpPalette) + 3 * bBegin;
  disable();
  outportb(DAC_WRITE_INDEX, static_cast<BYTE>(bBegin));
  for (WORD w = 0; w < wCount; ++w) outportb(DAC_DATA, lpData[w]);
  enable();
}
