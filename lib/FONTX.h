// FONTX: the low-level text routines: one glyph, one glyph row or one glyph
// column written into the write page, and the width of a string.
//
// A glyph is wWidth x wHeight bytes, row by row from the top, one colour
// number per pixel. The drawing routines find the write page through
// wVideo_Offset and wBytes_Per_Line, change no register but the sequencer's
// map mask, which they leave at 0Fh, and rely on write mode 0 with the bit
// mask at FFh. Nothing is clipped: offsets wrap within the 64 KB window.
#pragma once

#include "platform/pc.h"

// The font's characters, codes 32 to 126: NUMBER_OF_CHARS codes from
// FIRST_CHAR on, one glyph each, glyph k for code FIRST_CHAR + k.
inline constexpr WORD FIRST_CHAR = 32;
inline constexpr WORD NUMBER_OF_CHARS = 95;

// The glyph with its top-left pixel at (x, y). Colour 0 is skipped while
// blPixel_Mask is set (transparent) and written otherwise (opaque).
void draw_char(WORD x, WORD y, WORD wWidth, WORD wHeight, const BYTE* lpChar_Data);
// Row bLine_Number of the glyph along line y from x on, transparent or opaque
// as for draw_char. A row outside the glyph draws nothing.
void draw_char_xline(WORD x, WORD y, WORD wWidth, WORD wHeight, WORD bLine_Number,
                     const BYTE* lpChar_Data);
// Column bLine_Number of the glyph down from (x, y); colour 0 is always
// skipped. A column outside the glyph draws nothing.
void draw_char_yline(WORD x, WORD y, WORD wWidth, WORD wHeight, WORD bLine_Number,
                     const BYTE* lpChar_Data);
// The sum, in 16 bits, of the widths of the string's characters; a character
// without a glyph (outside 32 to 126) counts 0.
WORD string_width(const char* szString, const BYTE* lpFont_Width);
