// FONT: a bitmap font of 95 proportional glyphs for the codes 32 to 126, all
// of one height, one byte (a colour number, 0 for no pixel) per pixel; its
// file reader and writer, and the drawing and measuring of text on the write
// page. The pixel work is in FONTX.
//
// The font file: the height (1 byte), the 95 widths (1 byte each), then each
// glyph's bytes packed by themselves with PackBits: a control byte 0 to 127
// is followed by that many plus one literal bytes, FFh to 81h by one byte
// repeated 1 - control times, and 80h is skipped.
//
// The constructor only stores the file name; load allocates the tables and
// glyphs, the destructor frees them. Characters outside 32 to 126 draw nothing
// and measure 0.
#pragma once

#include "lib/FONTX.h"

// The longest file name a font keeps.
inline constexpr WORD MAX_FILENAME = 64;

class font {
 public:
  // Entry k points to the glyph of code 32 + k.
  BYTE** lpFont_Data;
  // Entry k is the width of the glyph of code 32 + k.
  BYTE* lpFont_Width;
  BYTE bFont_Height;
  char szFilename[MAX_FILENAME + 1];

  // Copies at most 64 characters of the name; reads nothing.
  font(const char* _szFilename);
  ~font();
  font(const font&) = delete;
  font& operator=(const font&) = delete;

  // Reads the font file. A missing file ends the program; a damaged one
  // (short header, stream ending early, a run passing the end of its glyph,
  // a failed read) yields a font whose unread bytes are all 0.
  void load();
  // Writes the font file; a file that cannot be created or written ends the program.
  void save();

  // Adds bColor, modulo 256, to every glyph byte that is not 0.
  void set_start_color(BYTE bColor);
  void write_char(WORD x, WORD y, char c);
  void write_char_xline(WORD x, WORD y, char c, BYTE bLine_Number);
  void write_char_yline(WORD x, WORD y, char c, BYTE bLine_Number);
  WORD string_width(const char* szString);
  // Row bLine_Number of each character, side by side along line y from x on.
  void write_xline(WORD x, WORD y, BYTE bLine_Number, const char* szString);
  void write(WORD x, WORD y, const char* szString);
  // Starts the string at x - width / 2 (16-bit unsigned), so it is centred on x.
  void write_centered(WORD x, WORD y, const char* szString);
};
