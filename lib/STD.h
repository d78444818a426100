// STD: system services of the demo library: program start and end, fatal
// errors, the retrace timer with its timer processes, keyboard input, and the
// sine tables of the bobs engine. The low-level routines (memory and file
// primitives, the interrupt routines) are in STDX.
#pragma once

#include "lib/STDX.h"

// Sine and cosine, 16384 * sin(i degrees) and 16384 * cos(i degrees) truncated
// toward zero, whole-number values lowered in magnitude to stay below 16384.
extern const int16_t iSin_Table[360];
extern const int16_t iCos_Table[360];

// Program lifecycle.
void init_program();
void exit_program();
[[noreturn]] void terminate_program(const char* szError);
void new_error_handler();

// Retrace timer.
void enable_retrace_timer();
void disable_retrace_timer();
void install_timer_process(DWORD lpProcess);
void uninstall_timer_process(WORD wProcess_Number);
void wait_for_retrace(BYTE bNumber_Of_Retraces);
WORD get_retrace_clock();
void reset_retrace_clock();
void raster_meter(BYTE bOn);

extern DWORD lpTimer_Process[TIMER_PROCESS_SLOTS];
extern WORD wNumber_Of_Processes;
extern volatile BYTE bRetrace_Count;
extern volatile WORD bRetrace_Clock;
extern DWORD OLD_INT_08H;

// Keyboard.
struct key_struct {
  BYTE bKey_Code;
  BYTE bKey_Status;
};

void enable_keyboard_handler();
void disable_keyboard_handler();
void lock_keyboard();
void unlock_keyboard();
void read_scancode(BYTE* bScan_Code, BYTE* bStatus);
void add_key(BYTE bKey_Code, BYTE bKey_Status);
void convert_keys();
BOOL key_pressed();
BYTE get_key();
void clear_buffer();
BYTE wait_for_key(BYTE bKey_Code);
BOOL escape_pressed();
void wait_for_escape();

extern BYTE lpScanCode_Buffer[SCANCODE_RING_SIZE];
extern volatile WORD wScanCode_Buffer_Size;
extern WORD wScanCode_Buffer_Head;
extern volatile WORD wScanCode_Buffer_Tail;
extern key_struct lpKeyboard_Buffer[KEY_RING_SIZE];
extern WORD wKeyboard_Buffer_Size;
extern WORD wKeyboard_Buffer_Head;
extern WORD wKeyboard_Buffer_Tail;
extern volatile BOOL blEscape_Pressed;
// Set by the interrupt routine when it drops a byte for want of room, cleared
// when it stores one: bytes were lost after the newest byte in the ring.
extern volatile BOOL blScanCode_Overflow;
extern DWORD OLD_INT_09H;
