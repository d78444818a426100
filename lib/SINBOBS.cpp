// SINBOBS: the bob set.
#include "lib/SINBOBS.h"

#include "lib/STD.h"

namespace {

// copy_bytes takes a signed 16-bit count, so larger arrays go in pieces.
void COPY_RECORDS(bob_2d* lpDest, const bob_2d* lpSource, WORD wCount) {
  // 8191 * 4 is 32764, while 8192 * 4 would be 32768 and turn negative as int16_t. 10000 records
  // go as 8191 and then 1809.
  constexpr WORD wChunk = 8191;  // 8191 records of 4 bytes fit a positive 16-bit count
  while (wCount > 0) {
    const WORD wPart = wCount < wChunk ? wCount : wChunk;
    copy_bytes(lpDest, lpSource, static_cast<int16_t>(wPart * sizeof(bob_2d)));
    lpDest += wPart;
    lpSource += wPart;
    wCount = static_cast<WORD>(wCount - wPart);
  }
}

}  // namespace

void sinus_bobs_2d::destroy() {
  // The flag alone tells whether the arrays exist, because the pointers keep their old values
  // after the deletes. It makes a second call harmless, such as the destructor's after an explicit
  // destroy.
  if (!blBobs_Created) return;
  delete[] lpAngle_2d;
  delete[] lpBobs_2d;
  delete[] lpOld_Bobs_2d[0];
  delete[] lpOld_Bobs_2d[1];
  blBobs_Created = false;
}

sinus_bobs_2d::sinus_bobs_2d(WORD _xOrigin, WORD _yOrigin, WORD _xSwing, WORD _ySwing)
    : blBobs_Created(false),
      lpAngle_2d(nullptr),
      lpBobs_2d(nullptr),
      lpOld_Bobs_2d{nullptr, nullptr},
      lpBitmap(nullptr),
      xOrigin(_xOrigin),
      yOrigin(_yOrigin),
      xSwing(_xSwing),
      ySwing(_ySwing),
      xStart1(0),
      yStart1(0),
      xStart2(0),
      yStart2(0),
      xDisp1(0),
      yDisp1(0),
      xDisp2(0),
      yDisp2(0),
      xInc1(0),
      yInc1(0),
      xInc2(0),
      yInc2(0),
      wBitmap_Width(0),
      wBitmap_Height(0),
      wNumber_Of_Bobs(0) {}

sinus_bobs_2d::~sinus_bobs_2d() {
  destroy();
}

void sinus_bobs_2d::assign_bitmap(const BYTE* _lpBitmap) {
  lpBitmap = _lpBitmap;
  // The image starts with two little-endian words, width then height. The stored sizes serve only
  // erase, as set_sinusbob reads them from the image again; until they are set, both are 0 and
  // erase clears nothing.
  wBitmap_Width = static_cast<WORD>(lpBitmap[0] | lpBitmap[1] << 8);
  wBitmap_Height = static_cast<WORD>(lpBitmap[2] | lpBitmap[3] << 8);
}

void sinus_bobs_2d::init(WORD _xStart1, WORD _yStart1, WORD _xStart2, WORD _yStart2, WORD _xDisp1,
                         WORD _yDisp1, WORD _xDisp2, WORD _yDisp2, WORD _xInc1, WORD _yInc1,
                         WORD _xInc2, WORD _yInc2, WORD _wNumber_Of_Bobs) {
  destroy();
  xStart1 = _xStart1;
  yStart1 = _yStart1;
  xStart2 = _xStart2;
  yStart2 = _yStart2;
  xDisp1 = _xDisp1;
  yDisp1 = _yDisp1;
  xDisp2 = _xDisp2;
  yDisp2 = _yDisp2;
  xInc1 = _xInc1;
  yInc1 = _yInc1;
  xInc2 = _xInc2;
  yInc2 = _yInc2;
  wNumber_Of_Bobs = _wNumber_Of_Bobs;

  lpAngle_2d = new angle_2d[wNumber_Of_Bobs];
  lpBobs_2d = new bob_2d[wNumber_Of_Bobs];
  lpOld_Bobs_2d[0] = new bob_2d[wNumber_Of_Bobs];
  lpOld_Bobs_2d[1] = new bob_2d[wNumber_Of_Bobs];

  init_angles(lpAngle_2d, wNumber_Of_Bobs, xStart1, yStart1, xStart2, yStart2, xDisp1, yDisp1,
              xDisp2, yDisp2);
  calculate_bobs(lpAngle_2d, iSin_Table, lpBobs_2d, wNumber_Of_Bobs, xOrigin, yOrigin, xSwing,
                 ySwing);
  // Both history entries need real positions at once, because the first two frames call erase(1)
  // before two drawn frames have passed through transfer.
  COPY_RECORDS(lpOld_Bobs_2d[0], lpBobs_2d, wNumber_Of_Bobs);
  COPY_RECORDS(lpOld_Bobs_2d[1], lpBobs_2d, wNumber_Of_Bobs);
  blBobs_Created = true;
}

void sinus_bobs_2d::transfer() {
  // Only pointers move: with A to draw and B, C as history, A and B become the history and C the
  // array to draw. C still holds the oldest positions, so move must refill it before the next
  // draw.
  bob_2d* lpOldest = lpOld_Bobs_2d[1];
  lpOld_Bobs_2d[1] = lpOld_Bobs_2d[0];
  lpOld_Bobs_2d[0] = lpBobs_2d;
  lpBobs_2d = lpOldest;
}

void sinus_bobs_2d::move() {
  // Angles step first, then every position is recomputed from them, so the old contents of
  // lpBobs_2d do not matter. A step takes off 360 at most once (350 + 20 gives 10), so increments
  // of 0 to 360 keep the angles within 0 to 359 for the sine table lookup.
  add_angles(lpAngle_2d, wNumber_Of_Bobs, xInc1, yInc1, xInc2, yInc2);
  calculate_bobs(lpAngle_2d, iSin_Table, lpBobs_2d, wNumber_Of_Bobs, xOrigin, yOrigin, xSwing,
                 ySwing);
}

void sinus_bobs_2d::erase(BYTE bErase_Number) {
  if (bErase_Number > 1) return;  // the history has two entries
  const bob_2d* lpOld = lpOld_Bobs_2d[bErase_Number];
  for (WORD i = 0; i < wNumber_Of_Bobs; ++i)
    clear_sinusbob(lpOld[i].x, lpOld[i].y, wBitmap_Width, wBitmap_Height);
}

void sinus_bobs_2d::draw() {
  // Later bobs cover earlier ones where they overlap, except at pixels of colour 0, which
  // set_sinusbob skips.
  for (WORD i = 0; i < wNumber_Of_Bobs; ++i) set_sinusbob(lpBobs_2d[i].x, lpBobs_2d[i].y, lpBitmap);
}
