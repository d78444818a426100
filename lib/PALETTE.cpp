// PALETTE: the palette object and the fade-out.
#include "lib/PALETTE.h"

#include <new>

#include "lib/STD.h"

namespace {

constexpr WORD NUMBER_OF_COLORS = 256;
// 256 entries of three BYTE components make 768 bytes, so the table can also be walked as one
// plain run of bytes.
constexpr WORD TABLE_SIZE = NUMBER_OF_COLORS * sizeof(palette_index);

}  // namespace

palette::palette() : lpPalette(new (std::nothrow) palette_index[NUMBER_OF_COLORS]) {}

palette::~palette() {
  delete[] lpPalette;
}

void palette::assign(const palette_index* _lpPalette) {
  if (lpPalette == nullptr) return;
  copy_bytes(lpPalette, _lpPalette, static_cast<int16_t>(TABLE_SIZE));
}

void palette::load_palette(BYTE bBegin, BYTE bEnd) {
  if (lpPalette == nullptr) return;
  ::load_palette(bBegin, bEnd, lpPalette);
}

void palette::save_palette(BYTE bBegin, BYTE bEnd) {
  if (lpPalette == nullptr) return;
  ::save_palette(bBegin, bEnd, lpPalette);
}

palette_index palette::get_palette_index(BYTE bNumber) {
  if (lpPalette == nullptr) return palette_index{0, 0, 0};
  // A BYTE number spans 0 to 255, exactly the table, so neither this nor the members below need a
  // range check.
  return lpPalette[bNumber];
}

void palette::set_palette_index(BYTE bNumber, palette_index Palette_Index) {
  if (lpPalette == nullptr) return;
  lpPalette[bNumber] = Palette_Index;
}

void palette::copy_palette_index(BYTE bDest, BYTE bSource) {
  if (lpPalette == nullptr) return;
  lpPalette[bDest] = lpPalette[bSource];
}

void palette::swap_palette_index(BYTE bDest, BYTE bSource) {
  if (lpPalette == nullptr) return;
  // The copy is needed because the next store overwrites the source entry; equal numbers leave the
  // entry as it was.
  palette_index Temp = lpPalette[bSource];
  lpPalette[bSource] = lpPalette[bDest];
  lpPalette[bDest] = Temp;
}

void palette::clear_palette(BYTE bBegin, BYTE bEnd, palette_index Palette_Index) {
  if (lpPalette == nullptr) return;
  // An 8-bit counter that stops before bEnd, so entry 255 is never reached.
  for (BYTE i = bBegin; i < bEnd; ++i) lpPalette[i] = Palette_Index;
}

void fade_out(BYTE bDelay) {
  palette Fade;
  if (Fade.lpPalette == nullptr) return;
  wait_for_retrace(1);
  Fade.load_palette(0, 255);
  BYTE* lpComponent = reinterpret_cast<BYTE*>(Fade.lpPalette);
  BOOL blFinished;
  do {
    blFinished = 1;
    for (WORD w = 0; w < TABLE_SIZE; ++w) {
      // A component at 0 must stay there, since a decrement would wrap the BYTE to 255 and flash
      // it bright. Each falls by one a pass, so 10 is black after ten passes and 40 after forty.
      if (lpComponent[w] > 0) {
        --lpComponent[w];
        // One decrement is enough to ask for another pass: from a brightest component of 2 the
        // passes leave 1, 0 and 0, and the third ends the loop.
        blFinished = 0;
      }
    }
    wait_for_retrace(bDelay);
    Fade.save_palette(0, 255);
  } while (!blFinished);
}
