// FONTX: planar glyph drawing. Pixel i of a glyph row lands in plane
// (p + i) mod 4 of byte A + (p + i) div 4, where A and p are the byte and the
// plane of the row's first pixel, so every row starts in plane p. The map mask
// is written after every pixel, so each store lands in exactly one plane.
#include "lib/FONTX.h"

#include "lib/PIXADDR.h"
#include "lib/VGAX.h"

namespace {

inline void SET_MAP_MASK(BYTE bMask) {
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, bMask);
}

// The next pixel to the right: the next plane, after plane 3 plane 0 of the
// next byte; the map mask follows.
inline void NEXT_PIXEL(WORD* wOffset, BYTE* bMask) {
  *bMask = static_cast<BYTE>(*bMask << 1);
  if (*bMask == 0x10) {
    *bMask = 1;
    *wOffset = static_cast<WORD>(*wOffset + 1);
  }
  SET_MAP_MASK(*bMask);
}

// wWidth pixels from lpData along one line, colour 0 written.
inline void OPAQUE_ROW(WORD* wOffset, BYTE* bMask, WORD wWidth, const BYTE* lpData) {
  for (WORD w = 0; w < wWidth; ++w) {
    video_write(*wOffset, lpData[w]);
    NEXT_PIXEL(wOffset, bMask);
  }
}

// wWidth pixels from lpData along one line, colour 0 skipped.
inline void TRANSPARENT_ROW(WORD* wOffset, BYTE* bMask, WORD wWidth, const BYTE* lpData) {
  for (WORD w = 0; w < wWidth; ++w) {
    BYTE b = lpData[w];
    if (b != 0) video_write(*wOffset, b);
    NEXT_PIXEL(wOffset, bMask);
  }
}

}  // namespace

void draw_char(WORD x, WORD y, WORD wWidth, WORD wHeight, const BYTE* lpChar_Data) {
  const WORD wLine = wBytes_Per_Line;
  const BOOL blTransparent = blPixel_Mask;
  // A glyph without pixels draws nothing; the loops below assume one at least.
  if (wWidth == 0 || wHeight == 0) return;

  WORD wOffset;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wOffset, &bPlane);
  BYTE bMask = static_cast<BYTE>(1 << bPlane);
  SET_MAP_MASK(bMask);

  const BYTE* lpData = lpChar_Data;
  if (blTransparent) {
    for (WORD wRow = 0; wRow < wHeight; ++wRow) {
      const WORD wRow_Offset = wOffset;
      const BYTE bRow_Mask = bMask;
      TRANSPARENT_ROW(&wOffset, &bMask, wWidth, lpData);
      lpData += wWidth;
      wOffset = static_cast<WORD>(wRow_Offset + wLine);
      bMask = bRow_Mask;
      SET_MAP_MASK(bMask);
    }
  } else {
    for (WORD wRow = 0; wRow < wHeight; ++wRow) {
      const WORD wRow_Offset = wOffset;
      const BYTE bRow_Mask = bMask;
      OPAQUE_ROW(&wOffset, &bMask, wWidth, lpData);
      lpData += wWidth;
      wOffset = static_cast<WORD>(wRow_Offset + wLine);
      bMask = bRow_Mask;
      SET_MAP_MASK(bMask);
    }
  }
  SET_MAP_MASK(ALL_PLANES);
}

void draw_char_xline(WORD x, WORD y, WORD wWidth, WORD wHeight, WORD bLine_Number,
                     const BYTE* lpChar_Data) {
  const BOOL blTransparent = blPixel_Mask;
  // Only rows of the glyph are read: the data holds wHeight rows.
  if (wWidth == 0 || bLine_Number >= wHeight) return;

  WORD wOffset;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wOffset, &bPlane);
  BYTE bMask = static_cast<BYTE>(1 << bPlane);
  SET_MAP_MASK(bMask);

  const BYTE* lpData = lpChar_Data + static_cast<WORD>(bLine_Number * wWidth);
  if (blTransparent) {
    TRANSPARENT_ROW(&wOffset, &bMask, wWidth, lpData);
  } else {
    OPAQUE_ROW(&wOffset, &bMask, wWidth, lpData);
  }
  SET_MAP_MASK(ALL_PLANES);
}

void draw_char_yline(WORD x, WORD y, WORD wWidth, WORD wHeight, WORD bLine_Number,
                     const BYTE* lpChar_Data) {
  // Only columns of the glyph are read.
  if (bLine_Number >= wWidth || wHeight == 0) return;
  const WORD wLine = wBytes_Per_Line;

  WORD wOffset;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wOffset, &bPlane);
  // The whole column lies in one plane.
  SET_MAP_MASK(static_cast<BYTE>(1 << bPlane));

  DWORD dwIndex = bLine_Number;
  for (WORD wRow = 0; wRow < wHeight; ++wRow) {
    BYTE b = lpChar_Data[dwIndex];
    if (b != 0) video_write(wOffset, b);
    wOffset = static_cast<WORD>(wOffset + wLine);
    dwIndex += wWidth;
  }
  SET_MAP_MASK(ALL_PLANES);
}

WORD string_width(const char* szString, const BYTE* lpFont_Width) {
  WORD wWidth = 0;
  for (const char* lpChar = szString; *lpChar != 0; ++lpChar) {
    const BYTE bIndex = static_cast<BYTE>(static_cast<BYTE>(*lpChar) - FIRST_CHAR);
    if (bIndex < NUMBER_OF_CHARS) wWidth = static_cast<WORD>(wWidth + lpFont_Width[bIndex]);
  }
  return wWidth;
}
