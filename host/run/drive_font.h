// The editor's font on the DOS drive, checked before the library reads it.
//
// The library's reader takes whatever bytes it is given without a word: a cut
// file gives an empty font and a run without a column. So the host opens the
// file the DOS would open, by the same name rules, and refuses a file larger
// than a font can be, a damaged one (host/core/font_check.h), or one that
// cannot show the column at all: glyphs 0 rows high, or a space, "#" or digit
// 0 pixels wide. A font whose glyphs are taller than the rows between the
// column's entries is the font's own choice: it is shown, its entries
// overlapping, with a warning. A file the DOS cannot open is left to the
// library, which ends the program with its own message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

struct DriveFontCheck {
  // Why the font is refused, naming the file; empty when the library may read it.
  std::string refusal;
  // A warning to give about the font, naming the file; empty: none.
  std::string warning;
};

// Checks the font `dos_name` on the drive whose root is the host folder `drive`.
DriveFontCheck check_drive_font(const std::filesystem::path& drive, std::string_view dos_name);

}  // namespace host
