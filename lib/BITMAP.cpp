// BITMAP: the bitmap object.
#include "lib/BITMAP.h"

WORD bitmap::create(WORD wWidth, WORD wHeight) {
  destroy();
  // The size is reported in 16 bits, but the buffer always has room for the
  // whole image, so that a larger rectangle read into it stays inside it.
  const DWORD dwBuffer_Size = static_cast<DWORD>(wWidth) * wHeight + 4;
  lpBitmap = new BYTE[dwBuffer_Size];
  blBitmap_Created = true;
  return static_cast<WORD>(dwBuffer_Size);
}

void bitmap::destroy() {
  if (!blBitmap_Created) return;
  delete[] lpBitmap;
  // No pointer to a freed buffer is kept: the object is empty again.
  lpBitmap = nullptr;
  blBitmap_Created = false;
}

bitmap::bitmap() : blBitmap_Created(false), lpBitmap(nullptr) {}

bitmap::~bitmap() {
  destroy();
}

void bitmap::assign(BYTE* _lpBitmap) {
  destroy();
  lpBitmap = _lpBitmap;
}

void bitmap::read(WORD x1, WORD y1, WORD x2, WORD y2) {
  create(static_cast<WORD>(x2 - x1 + 1), static_cast<WORD>(y2 - y1 + 1));
  get_bitmap(x1, y1, x2, y2, lpBitmap);
}

void bitmap::write(WORD x, WORD y) {
  if (lpBitmap != nullptr) set_bitmap(x, y, lpBitmap);
}

void bitmap::scale(WORD x1, WORD y1, WORD x2, WORD y2) {
  if (lpBitmap != nullptr) scale_bitmap(x1, y1, x2, y2, lpBitmap);
}
