// SINBOBSX: the low-level work of the sinus bobs: the path arithmetic over a
// whole array of bobs (angles at build time, the per-frame advance, positions
// from angles) and the blitters that draw a bob image on the write page, erase
// the block under it and read a page area back into a bob image.
//
// Nothing is checked. The caller keeps every step in 0 to 360, every angle in
// 0 to 359, at least one bob, and every bob inside the page.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// One bob's phase angles in whole degrees. The routines walk an array of these
// as a flat sequence of words, so the field order is part of the contract.
struct angle_2d {
  WORD x1;
  WORD x2;
  WORD y1;
  WORD y2;
};

// One bob's page position: the top-left pixel of its image.
struct bob_2d {
  WORD x;
  WORD y;
};

// Angles of bob i: x1 = (xDisp1 * i + xStart1) mod 360, and so on, the sum
// formed in 16 bits before the remainder.
void init_angles(angle_2d* lpAngle_2d, WORD wNumber_Of_Bobs, WORD xStart1, WORD yStart1,
                 WORD xStart2, WORD yStart2, WORD xDisp1, WORD yDisp1, WORD xDisp2, WORD yDisp2);
// Adds the steps to every angle, taking 360 off a result of 360 or more.
void add_angles(angle_2d* lpAngle_2d, WORD wNumber_Of_Bobs, WORD xInc1, WORD yInc1, WORD xInc2,
                WORD yInc2);
// x = xOrigin + floor(xSwing * (T[x1] + T[x2]) / 16384), likewise y, in 16 bits.
void calculate_bobs(const angle_2d* lpAngle_2d, const int16_t* lpSin_Table, bob_2d* lpBobs_2d,
                    WORD wNumber_Of_Bobs, WORD xOrigin, WORD yOrigin, WORD xSwing, WORD ySwing);

// Draws a bob image with its top-left pixel at (x, y); colour 0 is transparent.
void set_sinusbob(WORD x, WORD y, const BYTE* lpBitmap);
// Fills wWidth bytes (four pixels each) by wHeight rows with colour 0, starting
// at the byte of (x, y): the block begins at x rounded down to a multiple of 4.
void clear_sinusbob(WORD x, WORD y, WORD wWidth, WORD wHeight);
// Reads the inclusive rectangle, widened to a multiple of 4 columns, into a
// bob image; the buffer holds at least 4 + 4 * B * H bytes.
void get_sinusbob(WORD x1, WORD y1, WORD x2, WORD y2, BYTE* lpBuffer);
