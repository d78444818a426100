// PIXADDR: the pixel address rule shared by the low-level drawing modules.
//
// Pixel (x, y) of the write page lies in plane x mod 4 at offset
// wVideo_Offset + y * wBytes_Per_Line + x div 4 of the 64 KB window; the sum
// is taken in 16 bits, so it wraps within the window as on the adapter. It
// changes no global and touches no register.
#pragma once

#include "lib/VGA.h"

inline void PIXEL_ADDR(WORD x, WORD y, WORD* wOffset, BYTE* bPlane) {
  // The product is taken unsigned: only its low 16 bits count.
  const WORD wLine = static_cast<WORD>(static_cast<DWORD>(y) * wBytes_Per_Line);
  *wOffset = static_cast<WORD>(wLine + (x >> 2) + wVideo_Offset);
  *bPlane = static_cast<BYTE>(x & 3);
}
