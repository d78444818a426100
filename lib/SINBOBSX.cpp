// SINBOBSX: path arithmetic and bob blitters.
#include "lib/SINBOBSX.h"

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

// (wDisp * i + wStart) mod 360 with the product and the sum kept to 16 bits.
inline WORD START_ANGLE(WORD wDisp, WORD i, WORD wStart) {
  WORD wProduct = static_cast<WORD>(static_cast<DWORD>(wDisp) * i);
  return static_cast<WORD>(static_cast<WORD>(wProduct + wStart) % 360);
}

// One step of an angle: a result of 360 or more, read as a signed word, loses 360 once.
inline WORD STEP_ANGLE(WORD wAngle, WORD wInc) {
  WORD wNew = static_cast<WORD>(wAngle + wInc);
  if (static_cast<int16_t>(wNew) >= 360) wNew = static_cast<WORD>(wNew - 360);
  return wNew;
}

// wOrigin + floor(wSwing * (T[a1] + T[a2]) / 16384): a 16-bit sum, a signed
// 16 x 16 -> 32-bit product and an arithmetic shift, kept to 16 bits.
inline WORD POSITION(const int16_t* lpSin_Table, WORD a1, WORD a2, WORD wOrigin, WORD wSwing) {
  int16_t iSum = static_cast<int16_t>(lpSin_Table[a1] + lpSin_Table[a2]);
  int32_t lProduct = static_cast<int32_t>(iSum) * static_cast<int16_t>(wSwing);
  return static_cast<WORD>(wOrigin + static_cast<WORD>(lProduct >> 14));
}

}  // namespace

void init_angles(angle_2d* lpAngle_2d, WORD wNumber_Of_Bobs, WORD xStart1, WORD yStart1,
                 WORD xStart2, WORD yStart2, WORD xDisp1, WORD yDisp1, WORD xDisp2, WORD yDisp2) {
  for (WORD i = 0; i < wNumber_Of_Bobs; ++i) {
    angle_2d& Angle = lpAngle_2d[i];
    Angle.x1 = START_ANGLE(xDisp1, i, xStart1);
    Angle.x2 = START_ANGLE(xDisp2, i, xStart2);
    Angle.y1 = START_ANGLE(yDisp1, i, yStart1);
    Angle.y2 = START_ANGLE(yDisp2, i, yStart2);
  }
}

void add_angles(angle_2d* lpAngle_2d, WORD wNumber_Of_Bobs, WORD xInc1, WORD yInc1, WORD xInc2,
                WORD yInc2) {
  for (WORD i = 0; i < wNumber_Of_Bobs; ++i) {
    angle_2d& Angle = lpAngle_2d[i];
    Angle.x1 = STEP_ANGLE(Angle.x1, xInc1);
    Angle.x2 = STEP_ANGLE(Angle.x2, xInc2);
    Angle.y1 = STEP_ANGLE(Angle.y1, yInc1);
    Angle.y2 = STEP_ANGLE(Angle.y2, yInc2);
  }
}

void calculate_bobs(const angle_2d* lpAngle_2d, const int16_t* lpSin_Table, bob_2d* lpBobs_2d,
                    WORD wNumber_Of_Bobs, WORD xOrigin, WORD yOrigin, WORD xSwing, WORD ySwing) {
  for (WORD i = 0; i < wNumber_Of_Bobs; ++i) {
    const angle_2d& Angle = lpAngle_2d[i];
    lpBobs_2d[i].x = POSITION(lpSin_Table, Angle.x1, Angle.x2, xOrigin, xSwing);
    lpBobs_2d[i].y = POSITION(lpSin_Table, Angle.y1, Angle.y2, yOrigin, ySwing);
  }
}

void set_sinusbob(WORD x, WORD y, const BYTE* lpBitmap) {
  const WORD wWidth = READ_WORD(lpBitmap);
  const WORD wHeight = READ_WORD(lpBitmap + 2);
  const WORD wPitch = wBytes_Per_Line;
  const BYTE* lpPixel = lpBitmap + 4;
  WORD wAddress;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wAddress, &bPlane);
  VIDEO_WINDOW& Video = video_window();
  // Block k goes to the plane of x plus k, one byte further right after plane 3;
  // the planes are selected once per block.
  for (int k = 0; k < 4; ++k) {
    WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, bPlane);
    WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, static_cast<BYTE>(1 << bPlane));
    WORD wRow = wAddress;
    for (WORD r = 0; r < wHeight; ++r) {
      const BYTE* lpRow_End = lpPixel + wWidth;
      for (WORD wTarget = wRow; lpPixel != lpRow_End; ++wTarget) {
        const BYTE bColor = *lpPixel++;
        if (bColor != 0) Video.write(wTarget, bColor);
      }
      wRow = static_cast<WORD>(wRow + wPitch);
    }
    if (++bPlane == 4) {
      bPlane = 0;
      ++wAddress;
    }
  }
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
  WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, 0);
}

void clear_sinusbob(WORD x, WORD y, WORD wWidth, WORD wHeight) {
  const WORD wPitch = wBytes_Per_Line;
  WORD wAddress;
  BYTE bPlane;
  PIXEL_ADDR(x, y, &wAddress, &bPlane);
  VIDEO_WINDOW& Video = video_window();
  // With the map mask at 0Fh each byte stored clears one pixel in each plane.
  for (WORD r = 0; r < wHeight; ++r) {
    for (WORD j = 0; j < wWidth; ++j) Video.write(static_cast<WORD>(wAddress + j), 0);
    wAddress = static_cast<WORD>(wAddress + wPitch);
  }
}

void get_sinusbob(WORD x1, WORD y1, WORD x2, WORD y2, BYTE* lpBuffer) {
  const WORD wWidth = static_cast<WORD>(static_cast<WORD>(x2 - x1 + 4) >> 2);
  const WORD wHeight = static_cast<WORD>(y2 - y1 + 1);
  WORD wAddress;
  BYTE bPlane;
  PIXEL_ADDR(x1, y1, &wAddress, &bPlane);
  WRITE_WORD(lpBuffer, wWidth);
  WRITE_WORD(lpBuffer + 2, wHeight);
  BYTE* lpPixel = lpBuffer + 4;
  for (int k = 0; k < 4; ++k) {
    WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, bPlane);
    WORD wRow = wAddress;
    for (WORD r = 0; r < wHeight; ++r) {
      for (WORD j = 0; j < wWidth; ++j) *lpPixel++ = video_read(static_cast<WORD>(wRow + j));
      wRow = static_cast<WORD>(wRow + wBytes_Per_Line);
    }
    if (++bPlane == 4) {
      bPlane = 0;
      ++wAddress;
    }
  }
  WRITE_REGISTER(GRAPHICS_INDEX, READ_MAP_SELECT, 0);
}
