// STDX: the low-level system routines: block copy and fill, byte swapping,
// the DOS file wrappers (each returns -1 on failure), and the interrupt
// routines of the retrace timer and the keyboard.
#pragma once

#include <cstdint>

#include "platform/pc.h"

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
