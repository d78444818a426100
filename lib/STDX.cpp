// STDX: block copy and fill, byte swapping and the DOS file wrappers.
// Each file wrapper makes exactly its DOS calls (interrupt 21h) and turns a
// failure (carry set) into -1 in the width of its result.
#include "lib/STDX.h"

#include "lib/STD.h"
#include "lib/VGAX.h"

namespace {

const int kDos = 0x21;

// One DOS call with AH = function; returns the register block after it.
REGS dos_call(BYTE bFunction, REGS Regs) {
  Regs.set_ah(bFunction);
  REGS Out;
  int86(kDos, &Regs, &Out);
  return Out;
}

DWORD dx_ax(const REGS& Regs) {
  return static_cast<DWORD>(Regs.dx) << 16 | Regs.ax;
}

}  // namespace

void copy_bytes(void* lpDest, const void* lpSource, int16_t iCount) {
  BYTE* lpTo = static_cast<BYTE*>(lpDest);
  const BYTE* lpFrom = static_cast<const BYTE*>(lpSource);
  if (iCount > 0) {
    // Rising order, the odd byte first, then words: the same result as a
    // byte-by-byte copy, also when the destination lies below the source.
    WORD wCount = static_cast<WORD>(iCount);
    if (wCount & 1) *lpTo++ = *lpFrom++;
    for (WORD wWords = wCount >> 1; wWords != 0; --wWords) {
      BYTE bLow = lpFrom[0], bHigh = lpFrom[1];
      lpTo[0] = bLow;
      lpTo[1] = bHigh;
      lpTo += 2;
      lpFrom += 2;
    }
  } else if (iCount < 0) {
    // Falling order, as a backward string move: both pointers address the
    // highest byte of their block, and -iCount bytes are copied downward.
    int32_t lCount = -static_cast<int32_t>(iCount);
    for (int32_t l = 0; l < lCount; ++l) lpTo[-l] = lpFrom[-l];
  }
}

void fill_bytes(void* lpDest, BYTE bValue, WORD wCount) {
  BYTE* lpTo = static_cast<BYTE*>(lpDest);
  if (wCount & 1) *lpTo++ = bValue;
  for (WORD wWords = wCount >> 1; wWords != 0; --wWords) {
    lpTo[0] = bValue;
    lpTo[1] = bValue;
    lpTo += 2;
  }
}

WORD swap_word(WORD wValue) {
  return static_cast<WORD>(wValue << 8 | wValue >> 8);
}

DWORD swap_dword(DWORD dwValue) {
  return (dwValue << 24) | ((dwValue << 8) & 0x00FF0000u) | ((dwValue >> 8) & 0x0000FF00u) |
         (dwValue >> 24);
}

int16_t create_file(const char* szFilename) {
  REGS Regs;
  Regs.cx = 0;  // a normal file
  Regs.ds_dx = const_cast<char*>(szFilename);
  REGS Out = dos_call(0x3C, Regs);
  return Out.cflag ? -1 : static_cast<int16_t>(Out.ax);
}

int16_t open_file(const char* szFilename) {
  REGS Regs;
  Regs.set_al(0x02);  // reading and writing
  Regs.ds_dx = const_cast<char*>(szFilename);
  REGS Out = dos_call(0x3D, Regs);
  return Out.cflag ? -1 : static_cast<int16_t>(Out.ax);
}

int16_t close_file(int16_t iHandle) {
  REGS Regs;
  Regs.bx = static_cast<WORD>(iHandle);
  REGS Out = dos_call(0x3E, Regs);
  return Out.cflag ? -1 : 0;
}

WORD read_file(int16_t iHandle, void* lpBuffer, WORD wCount) {
  REGS Regs;
  Regs.bx = static_cast<WORD>(iHandle);
  Regs.cx = wCount;
  Regs.ds_dx = lpBuffer;
  REGS Out = dos_call(0x3F, Regs);
  return Out.cflag ? 0xFFFF : Out.ax;
}

WORD write_file(int16_t iHandle, const void* lpBuffer, WORD wCount) {
  REGS Regs;
  Regs.bx = static_cast<WORD>(iHandle);
  Regs.cx = wCount;
  Regs.ds_dx = const_cast<void*>(lpBuffer);
  REGS Out = dos_call(0x40, Regs);
  return Out.cflag ? 0xFFFF : Out.ax;
}

DWORD seek_file(int16_t iHandle, int32_t lDistance, BYTE bOrigin) {
  REGS Regs;
  Regs.set_al(bOrigin);
  Regs.bx = static_cast<WORD>(iHandle);
  Regs.cx = static_cast<WORD>(static_cast<DWORD>(lDistance) >> 16);
  Regs.dx = static_cast<WORD>(lDistance);
  REGS Out = dos_call(0x42, Regs);
  return Out.cflag ? 0xFFFFFFFFu : dx_ax(Out);
}

namespace {

// The three seeks of file_size and end_of_file: position p, length n, back to p.
bool position_and_length(int16_t iHandle, DWORD* dwPosition, DWORD* dwLength) {
  *dwPosition = seek_file(iHandle, 0, 1);
  if (*dwPosition == 0xFFFFFFFFu) return false;
  *dwLength = seek_file(iHandle, 0, 2);
  if (*dwLength == 0xFFFFFFFFu) return false;
  return seek_file(iHandle, static_cast<int32_t>(*dwPosition), 0) != 0xFFFFFFFFu;
}

}  // namespace

DWORD file_size(int16_t iHandle) {
  DWORD dwPosition, dwLength;
  return position_and_length(iHandle, &dwPosition, &dwLength) ? dwLength : 0xFFFFFFFFu;
}

int16_t end_of_file(int16_t iHandle) {
  DWORD dwPosition, dwLength;
  if (!position_and_length(iHandle, &dwPosition, &dwLength)) return -1;
  return dwPosition >= dwLength ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The interrupt routines. The machine enters both with interrupts disabled and
// restores the flag after they return; neither enables interrupts nor calls
// the handler it replaced.

namespace {

const BYTE kEscape_Make_Code = 0x01;

}  // namespace

void TIMER_INTERRUPT() {
  bRetrace_Count = static_cast<BYTE>(bRetrace_Count + 1);
  bRetrace_Clock = static_cast<WORD>(bRetrace_Clock + 1);
  // The tick comes about 0.38 ms before the retrace: wait for it to begin (or,
  // if it has already ended, for the next one) and re-arm from that moment, so
  // the ticks stay locked to the start of the retrace.
  while (!(inportb(INPUT_STATUS_1) & VERTICAL_RETRACE)) {
  }
  outportb(TIMER_CONTROL, CHANNEL_0_RATE_GENERATOR);
  outportb(TIMER_CHANNEL_0, static_cast<BYTE>(RETRACE_TIMER_COUNT));
  outportb(TIMER_CHANNEL_0, static_cast<BYTE>(RETRACE_TIMER_COUNT >> 8));
  // The count is read once; the table never holds more than its 20 slots.
  WORD wProcesses = wNumber_Of_Processes;
  if (wProcesses > TIMER_PROCESS_SLOTS) wProcesses = TIMER_PROCESS_SLOTS;
  for (WORD w = 0; w < wProcesses; ++w) call_far(lpTimer_Process[w]);
  outportb(PIC_COMMAND, END_OF_INTERRUPT);
}

void KEYBOARD_HANDLER() {
  BYTE bScan_Code = inportb(KEYBOARD_DATA);
  // Acknowledge the byte: bit 7 of port B pulsed high, then the value as read.
  BYTE bPort_B = inportb(KEYBOARD_PORT_B);
  outportb(KEYBOARD_PORT_B, static_cast<BYTE>(bPort_B | 0x80));
  outportb(KEYBOARD_PORT_B, bPort_B);
  // Escape going down raises the flag even when the ring has no room.
  if (bScan_Code == kEscape_Make_Code) blEscape_Pressed = 1;
  if (wScanCode_Buffer_Size < SCANCODE_RING_SIZE) {
    wScanCode_Buffer_Size = static_cast<WORD>(wScanCode_Buffer_Size + 1);
    lpScanCode_Buffer[wScanCode_Buffer_Tail] = bScan_Code;
    WORD wTail = static_cast<WORD>(wScanCode_Buffer_Tail + 1);
    wScanCode_Buffer_Tail = wTail >= SCANCODE_RING_SIZE ? 0 : wTail;
    blScanCode_Overflow = 0;
  } else {
    blScanCode_Overflow = 1;
  }
  outportb(PIC_COMMAND, END_OF_INTERRUPT);
}
