// STDX: the low-level system routines: block copy and fill, byte swapping,
// the DOS file wrappers (each returns -1 on failure), and the interrupt
// routines of the retrace timer and the keyboard.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// The PC's ports and values that the system services and the interrupt
// routines share, named once.
inline constexpr WORD PIC_COMMAND = 0x20;
inline constexpr WORD PIC_MASK = 0x21;
inline constexpr BYTE END_OF_INTERRUPT = 0x20;  // non-specific
inline constexpr BYTE KEYBOARD_IRQ_BIT = 0x02;  // IRQ 1 in the mask register
inline constexpr WORD TIMER_CHANNEL_0 = 0x40;
inline constexpr WORD TIMER_CONTROL = 0x43;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary.
inline constexpr BYTE CHANNEL_0_RATE_GENERATOR = 0x34;
inline constexpr WORD KEYBOARD_DATA = 0x60;
inline constexpr WORD KEYBOARD_PORT_B = 0x61;

// 16572 counts, 13.89 ms: a little shorter than one 70 Hz frame, so each tick
// comes shortly before the retrace it serves.
inline constexpr WORD RETRACE_TIMER_COUNT = 16572;
// Entries of the timer process table, and of the rings of scan codes and keys.
inline constexpr WORD TIMER_PROCESS_SLOTS = 20;
inline constexpr WORD SCANCODE_RING_SIZE = 1000;
inline constexpr WORD KEY_RING_SIZE = 1000;

void copy_bytes(void* lpDest, const void* lpSource, int16_t iCount);
void fill_bytes(void* lpDest, BYTE bValue, WORD wCount);
WORD swap_word(WORD wValue);
DWORD swap_dword(DWORD dwValue);

int16_t create_file(const char* szFilename);
int16_t open_file(const char* szFilename);
int16_t close_file(int16_t iHandle);
WORD read_file(int16_t iHandle, void* lpBuffer, WORD wCount);
WORD write_file(int16_t iHandle, const void* lpBuffer, WORD wCount);
DWORD seek_file(int16_t iHandle, int32_t lDistance, BYTE bOrigin);
DWORD file_size(int16_t iHandle);
int16_t end_of_file(int16_t iHandle);

// Interrupt routines (installed through the vector table, never called directly).
void TIMER_INTERRUPT();
void KEYBOARD_HANDLER();
