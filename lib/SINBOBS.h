// SINBOBS: a set of sinus bobs, copies of one image spread along a path of
// summed sines and animated on two alternating video pages.
//
// The set keeps the positions of the last two frames, so that each page is
// cleaned of exactly the bobs drawn on it two frames earlier. Per frame:
// erase(1), draw(), transfer(), move(), then the caller flips the pages.
// To rebuild without leaving stale bobs: erase(1), flip, wait one retrace,
// erase(0), init(...).
#pragma once

#include "lib/SINBOBSX.h"

class sinus_bobs_2d {
 public:
  BOOL blBobs_Created;
  angle_2d* lpAngle_2d;
  // Positions to draw in the coming frame.
  bob_2d* lpBobs_2d;
  // [0]: positions drawn in the last frame, [1]: those drawn in the frame before.
  bob_2d* lpOld_Bobs_2d[2];
  // Borrowed bob image of every bob; never copied or freed here.
  const BYTE* lpBitmap;
  WORD xOrigin, yOrigin;
  WORD xSwing, ySwing;
  WORD xStart1, yStart1, xStart2, yStart2;
  WORD xDisp1, yDisp1, xDisp2, yDisp2;
  WORD xInc1, yInc1, xInc2, yInc2;
  WORD wBitmap_Width;
  WORD wBitmap_Height;
  WORD wNumber_Of_Bobs;

  // Frees the four arrays if they exist.
  void destroy();
  // Stores the path's centre and swing; allocates nothing.
  sinus_bobs_2d(WORD _xOrigin, WORD _yOrigin, WORD _xSwing, WORD _ySwing);
  ~sinus_bobs_2d();
  sinus_bobs_2d(const sinus_bobs_2d&) = delete;
  sinus_bobs_2d& operator=(const sinus_bobs_2d&) = delete;

  // Borrows the bob image and takes its width (bytes per plane) and height.
  void assign_bitmap(const BYTE* _lpBitmap);
  // Builds the set, freeing a previous build first; all three position
  // arrays then hold the start positions.
  void init(WORD _xStart1, WORD _yStart1, WORD _xStart2, WORD _yStart2, WORD _xDisp1, WORD _yDisp1,
            WORD _xDisp2, WORD _yDisp2, WORD _xInc1, WORD _yInc1, WORD _xInc2, WORD _yInc2,
            WORD _wNumber_Of_Bobs);
  // Ages the position history by one frame, rotating the three arrays.
  void transfer();
  // Advances every bob by one frame's steps and computes the new positions.
  void move();
  // Clears, on the write page, the blocks under the positions of lpOld_Bobs_2d[bErase_Number].
  void erase(BYTE bErase_Number);
  // Draws every bob, in bob order, at its position in lpBobs_2d on the write page.
  void draw();
};
