// The effect alone: the editor's column of numbers and its marker hidden from
// a frame, for the exports and the front ends. The editor draws the column
// into video memory at the left edge, where its origin and swing never let a
// bob go; the frame keeps it, and whoever shows or saves the effect alone
// blacks out the column's cells and leaves every other pixel as it is.
//
// The cells are measured from the font the column is drawn with: an entry is
// its first character (the marker '#', or a space where the marker is not)
// and three digits, drawn from x = 0, and entry i stands at row 8 i, so the
// cells are the columns below the wider of '#' and the space plus three of the
// widest digit, and the rows from 0 to the last entry's row plus the font's
// height.
//
// The mask works on the frame's colour numbers, before any scaling, so every
// export and every scaler downstream sees the same effect alone. A masked
// pixel takes the lowest colour number that the line's palette shows as
// black. A line whose palette has no black gets a copy of it in which a
// number that the line does not show outside the cells is black; a line that
// shows every one of the 256 outside the cells, none of them black, takes the
// darkest.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/vga/scanned_frame.h"

class font;

namespace host {

// Columns 0 to width - 1 of rows 0 to rows - 1 of the 320x200 picture.
struct ColumnCells {
  int width = 0;
  int rows = 0;

  bool empty() const { return width <= 0 || rows <= 0; }
  bool operator==(const ColumnCells&) const = default;
};

// The cells of a column drawn with glyphs `width_of` wide ('#', ' ', '0' to '9') and
// `glyph_height` rows high, within the picture.
ColumnCells column_cells(const std::function<int(char)>& width_of, int glyph_height);
// The cells of a column drawn with a loaded font; none while it has no tables (before the
// editor has loaded it), when nothing of the column is drawn yet.
ColumnCells column_cells(const font& loaded);

// Blacks out the cells of a 320x200 picture of pixels 0x00RRGGBB, row after row.
void hide_column(ColumnCells cells, std::span<std::uint32_t> picture);

// Masked copies of scanned frames, one at a time.
class ColumnMask {
 public:
  ColumnMask() = default;
  ColumnMask(const ColumnMask&) = delete;
  ColumnMask& operator=(const ColumnMask&) = delete;

  // `frame` (a kept one) with the cells black and every other pixel as it is; valid until
  // the next call. A frame that was not kept, or empty cells, give `frame` itself.
  const pc::ScannedFrame& apply(const pc::ScannedFrame& frame, ColumnCells cells);

 private:
  // The palette of a line of the copy, taken from the line's palette in the frame.
  struct PaletteUse {
    const pc::RgbPalette* source = nullptr;
    int slot = -1;   // its number in the copy, once a line without cells uses it
    int black = -1;  // its lowest black colour number, -1 for none
  };
  PaletteUse& use_of(const pc::RgbPalette* colours);
  // The number of `use`'s palette in the copy, added when first asked for.
  std::uint16_t slot_of(PaletteUse& use);
  // Blacks out the first `masked_width` pixels of line `line` of the copy, whose colour
  // numbers are those of `view`; the palette number the line takes.
  std::uint16_t mask_line(int line, const pc::ScannedFrame::LineView& view, int masked_width);

  pc::SharedPicture shared_;
  pc::ScannedFrame masked_{shared_};
  std::vector<PaletteUse> uses_;
  // The last palette given a black colour number, for the next line of the same palette
  // that does not show that number either (the two scans of a row).
  const pc::RgbPalette* recoloured_from_ = nullptr;
  int recoloured_number_ = -1;
  std::uint16_t recoloured_slot_ = 0;
};

}  // namespace host
