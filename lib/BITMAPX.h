// BITMAPX: the planar blitters of bitmap images (a WORD width in pixels, a
// WORD height, then the pixels row by row) on the write page: read a
// rectangle, draw with colour 0 transparent, draw scaled to fill a rectangle.
// Each pixel costs one register write; nothing is clipped. They leave the map
// mask at 0Fh and the read map select at 0.
#pragma once

#include "platform/pc.h"

// Reads the inclusive rectangle into lpBitmap (4 + W * H bytes).
void get_bitmap(WORD x1, WORD y1, WORD x2, WORD y2, BYTE* lpBitmap);
// Draws the image with its top-left pixel at (x, y); colour 0 leaves the page as it was.
void set_bitmap(WORD x, WORD y, const BYTE* lpBitmap);
// Draws the whole image, nearest pixel by nearest pixel, into the inclusive
// rectangle, colour 0 included. Every pixel of the rectangle is written, none
// outside it, and only the image's own pixels are read, at any ratio.
void scale_bitmap(WORD x1, WORD y1, WORD x2, WORD y2, const BYTE* lpBitmap);
