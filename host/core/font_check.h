// The check of a font file's bytes before the library's reader sees them.
//
// The file is a header (the glyph height and 95 widths, one byte each) and
// then each glyph's bytes packed as PackBits packets: a control byte 0 to 127
// for a literal of that many plus one bytes, 81h to FFh for one byte repeated
// 257 minus the control byte times, 80h for nothing. The packets of a glyph
// must fill it exactly, and the last glyph's must end within the file; bytes
// after them are ignored, as the reader ignores them. The reader itself takes
// a damaged file without a word, filling what it lacks with 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace font_check {

// The largest font file the library's writer makes is 6,225,826 bytes: the
// header and 95 glyphs of 255 x 255 bytes, each packed as 508 literals of 128
// bytes and one of 1 (65,534 bytes). 8 MiB takes that and room for the
// no-operation and trailing bytes the reader skips; a larger file is no font.
inline constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;

// Whether the reader takes the font file `bytes` whole; false with what is
// wrong, and where in the file, in `error`.
bool check(std::string_view bytes, std::string& error);

}  // namespace font_check
