// VGAX: the adapter work of the tweaked mode: mode setup, display start
// address, line pitch and clearing the write page; and the adapter's ports and
// register indexes, named once for every module that programs them.
#pragma once

#include "platform/pc.h"

// Ports.
inline constexpr WORD ATTRIBUTE_INDEX = 0x3C0;  // index and data by turns
inline constexpr WORD SEQUENCER_INDEX = 0x3C4;  // data at the port above
inline constexpr WORD DAC_READ_INDEX = 0x3C7;
inline constexpr WORD DAC_WRITE_INDEX = 0x3C8;
inline constexpr WORD DAC_DATA = 0x3C9;
inline constexpr WORD GRAPHICS_INDEX = 0x3CE;  // data at the port above
inline constexpr WORD CRTC_INDEX = 0x3D4;      // data at the port above
inline constexpr WORD INPUT_STATUS_1 = 0x3DA;

// Sequencer registers.
inline constexpr BYTE MAP_MASK = 0x02;
inline constexpr BYTE MEMORY_MODE = 0x04;
// Graphics controller registers.
inline constexpr BYTE READ_MAP_SELECT = 0x04;
inline constexpr BYTE GRAPHICS_MODE = 0x05;
inline constexpr BYTE MISCELLANEOUS = 0x06;
inline constexpr BYTE BIT_MASK = 0x08;
// CRT controller registers.
inline constexpr BYTE START_ADDRESS_HIGH = 0x0C;
inline constexpr BYTE START_ADDRESS_LOW = 0x0D;
inline constexpr BYTE CRTC_OFFSET = 0x13;
inline constexpr BYTE UNDERLINE_LOCATION = 0x14;
inline constexpr BYTE CRTC_MODE_CONTROL = 0x17;
// Attribute controller registers, and the index bit that keeps the display on.
inline constexpr BYTE ATTRIBUTE_MODE_CONTROL = 0x10;
inline constexpr BYTE HORIZONTAL_PIXEL_PANNING = 0x13;
inline constexpr BYTE PALETTE_ADDRESS_SOURCE = 0x20;

// Map mask value that enables every plane.
inline constexpr BYTE ALL_PLANES = 0x0F;
// Input status 1: set while the vertical retrace is in progress.
inline constexpr BYTE VERTICAL_RETRACE = 0x08;

// One register write: the index in the low byte, the value in the high byte.
inline void WRITE_REGISTER(WORD wIndex_Port, BYTE bIndex, BYTE bValue) {
  outport(wIndex_Port, static_cast<WORD>(bIndex | bValue << 8));
}

void init_tweaked_mode();
void set_display_offset(WORD wOffset);
void set_display_width(WORD wWidth);
void clear_screen(BYTE bColor);
