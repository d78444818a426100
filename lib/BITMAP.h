// BITMAP: one bitmap image and its moves between memory and the write page.
//
// The object is empty, owns a buffer it allocated (create, read), or borrows
// an image that lives elsewhere (assign), which it never frees. write and
// scale on an empty object draw nothing.
#pragma once

#include "lib/BITMAPX.h"

class bitmap {
 public:
  BOOL blBitmap_Created;
  BYTE* lpBitmap;

  // Frees an owned buffer, then allocates wWidth * wHeight + 4 bytes, left as
  // allocated; returns that size taken modulo 65,536.
  WORD create(WORD wWidth, WORD wHeight);
  // Frees an owned buffer; a borrowed image stays in place.
  void destroy();
  bitmap();
  ~bitmap();
  bitmap(const bitmap&) = delete;
  bitmap& operator=(const bitmap&) = delete;

  // Frees an owned buffer, then borrows the image, neither copied nor examined.
  void assign(BYTE* _lpBitmap);
  // Reads the inclusive rectangle of the write page into a new owned buffer.
  void read(WORD x1, WORD y1, WORD x2, WORD y2);
  // Draws the image with its top-left pixel at (x, y), colour 0 transparent.
  void write(WORD x, WORD y);
  // Draws the image scaled to fill the inclusive rectangle, colour 0 included.
  void scale(WORD x1, WORD y1, WORD x2, WORD y2);
};
