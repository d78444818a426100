// BITMAPX: planar blitters of bitmap images.
#include "lib/BITMAPX.h"

#include <cstddef>

#include "lib/PIXADDR.h"
#include "lib/VGAX.h"

namespace {

inline WORD READ_WORD(const BYTE* lpData) {
  return static_cast<WORD>(lpData[0] | lpData[1] << 8);
}

inline void WRITE_WORD(BYTE* lpData, WORD wValue) {
  lpData[0] = static_cast<BYTE>(wValue);
  lpData[1] = static_cast<BYTE>(wValue >> 8);
}

// Moves a screen position one pixel right: the next plane, and after plane 3
// plane 0 of the next byte.
inline void NEXT_PIXEL(WORD* wOffset, BYTE* bPlane_Mask) {
  *bPlane_Mask = static_cast<BYTE>(*bPlane_Mask << 1);
  if (*bPlane_Mask == 0x10) {
    *bPlane_Mask = 1;
    ++*wOffset;
  }
}

inline void PUT_PIXEL(WORD wOffset, BYTE bPlane_Mask, BYTE bColor) {
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, bPlane_Mask);
  video_write(wOffset, bColor);
}

// Both axes are walked with Bresenham's integer error term. With s the
// source length and d the destination length, the axis enlarges when d > s
// and shrinks otherwise; L is the longer and S the shorter of the two, the
// error starts at 2S - L, a negative error gains 2S, any other gains
// 2(S - L) and moves the shorter side on by one.
//
// Taken literally, the walk runs one element past the end of its shorter side
// at some ratios: shrinking 2:1 reaches the element after the destination's
// last, enlarging 1:2 the element after the source's last. The destination
// past its end is never drawn, and the source stops at its last element, so
// every destination element is drawn once and only the source's own elements
// are read.

// One screen row of the rectangle: wDest_Length pixels from (wOffset,
// bPlane_Mask), drawn from the wSource_Length pixels at lpRow.
void DRAW_HORIZONTAL_LINE(WORD wOffset, BYTE bPlane_Mask, const BYTE* lpRow, int32_t lSource_Length,
                          int32_t lDest_Length) {
  if (lDest_Length > lSource_Length) {
    const int32_t lLong = lDest_Length, lShort = lSource_Length;
    int32_t lError = 2 * lShort - lLong;
    int32_t lSource = 0;
    for (int32_t lStep = 0; lStep < lLong; ++lStep) {
      PUT_PIXEL(wOffset, bPlane_Mask, lpRow[lSource]);
      NEXT_PIXEL(&wOffset, &bPlane_Mask);
      if (lError < 0) {
        lError += 2 * lShort;
      } else {
        lError += 2 * (lShort - lLong);
        if (lSource + 1 < lSource_Length) ++lSource;
      }
    }
  } else {
    const int32_t lLong = lSource_Length, lShort = lDest_Length;
    int32_t lError = 2 * lShort - lLong;
    int32_t lDest = 0;
    PUT_PIXEL(wOffset, bPlane_Mask, lpRow[0]);
    // The last step would only move past the source's end; it draws nothing.
    for (int32_t lSource = 1; lSource < lLong; ++lSource) {
      if (lError < 0) {
        lError += 2 * lShort;
      } else {
        lError += 2 * (lShort - lLong);
        NEXT_PIXEL(&wOffset, &bPlane_Mask);
        if (++lDest < lDest_Length) PUT_PIXEL(wOffset, bPlane_Mask, lpRow[lSource]);
      }
    }
  }
}

inline const BYTE* IMAGE_ROW(const BYTE* lpPixels, int32_t lRow, int32_t lWidth) {
  return lpPixels + static_cast<size_t>(lRow) * static_cast<size_t>(lWidth);
}

}  // namespace

void get_bitmap(WORD x1, WORD y1, WORD x2, WORD y2, BYTE* lpBitmap) {
  const WORD wWidth = static_cast<WORD>(x2 - x1 + 1);
  const WORD wHeight = static_cast<WORD>(y2 - y1 + 1);
  WRITE_WORD(lpBitmap, wWidth);
  WRITE_WORD(lpBitmap + 2, wHeight);
  BYTE* lpPixel = lpBitmap + 4;
  WORD wRow;
  BYTE bFirst_Plane;
  PIXEL_ADDR(x1, y1, &wRow, &bFirst_Plane);
  for (WORD r = 0; r < wHeight; ++r) {
    WORD wOffset = wRow;
    BYTE bPlane = bFirst_Plane;
    for (WORD c = 0; c < wWidth; ++c) {
      WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, bPlane);
      *lpPixel++ = video_read(wOffset);
      if (++bPlane == 4) {
        bPlane = 0;
        ++wOffset;
      }
    }
    wRow = static_cast<WORD>(wRow + wBytes_Per_Line);
  }
  WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, 0);
}

void set_bitmap(WORD x, WORD y, const BYTE* lpBitmap) {
  const WORD wWidth = READ_WORD(lpBitmap);
  const WORD wHeight = READ_WORD(lpBitmap + 2);
  const BYTE* lpPixel = lpBitmap + 4;
  WORD wRow;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wRow, &bPlane);
  const BYTE bFirst_Mask = static_cast<BYTE>(1 << bPlane);
  for (WORD r = 0; r < wHeight; ++r) {
    WORD wOffset = wRow;
    BYTE bPlane_Mask = bFirst_Mask;
    for (WORD c = 0; c < wWidth; ++c) {
      WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, bPlane_Mask);
      const BYTE bColor = *lpPixel++;
      if (bColor != 0) video_write(wOffset, bColor);
      NEXT_PIXEL(&wOffset, &bPlane_Mask);
    }
    wRow = static_cast<WORD>(wRow + wBytes_Per_Line);
  }
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
}

void scale_bitmap(WORD x1, WORD y1, WORD x2, WORD y2, const BYTE* lpBitmap) {
  const int32_t lWidth = READ_WORD(lpBitmap);
  const int32_t lHeight = READ_WORD(lpBitmap + 2);
  const int32_t lDest_Width = static_cast<int32_t>(x2) - x1 + 1;
  const int32_t lDest_Height = static_cast<int32_t>(y2) - y1 + 1;
  // An image or a rectangle without pixels draws nothing.
  if (lWidth == 0 || lHeight == 0 || lDest_Width <= 0 || lDest_Height <= 0) return;
  const BYTE* lpPixels = lpBitmap + 4;
  WORD wRow;
  BYTE bPlane;
  PIXEL_ADDR(x1, y1, &wRow, &bPlane);
  const BYTE bFirst_Mask = static_cast<BYTE>(1 << bPlane);

  if (lDest_Height > lHeight) {
    const int32_t lLong = lDest_Height, lShort = lHeight;
    int32_t lError = 2 * lShort - lLong;
    int32_t lSource = 0;
    for (int32_t lStep = 0; lStep < lLong; ++lStep) {
      DRAW_HORIZONTAL_LINE(wRow, bFirst_Mask, IMAGE_ROW(lpPixels, lSource, lWidth), lWidth,
                           lDest_Width);
      wRow = static_cast<WORD>(wRow + wBytes_Per_Line);
      if (lError < 0) {
        lError += 2 * lShort;
      } else {
        lError += 2 * (lShort - lLong);
        if (lSource + 1 < lHeight) ++lSource;
      }
    }
  } else {
    const int32_t lLong = lHeight, lShort = lDest_Height;
    int32_t lError = 2 * lShort - lLong;
    int32_t lDest = 0;
    DRAW_HORIZONTAL_LINE(wRow, bFirst_Mask, lpPixels, lWidth, lDest_Width);
    for (int32_t lSource = 1; lSource < lLong; ++lSource) {
      if (lError < 0) {
        lError += 2 * lShort;
      } else {
        lError += 2 * (lShort - lLong);
        wRow = static_cast<WORD>(wRow + wBytes_Per_Line);
        if (++lDest < lDest_Height)
          DRAW_HORIZONTAL_LINE(wRow, bFirst_Mask, IMAGE_ROW(lpPixels, lSource, lWidth), lWidth,
                               lDest_Width);
      }
    }
  }
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
}
