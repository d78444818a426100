/*
 * Measures the cells of the editor's column and blacks them out, either in an RGB picture or in a
 * copy of a scanned frame that stays in colour numbers. For a frame, each line's numbers are
 * copied first, then those inside the cells are overwritten with one that shows black, and the
 * line is stored with the palette that makes this true. Palettes are added to the copy as lines
 * need them, and the records of them last for one frame.
 */
#include "host/export/column_mask.h"

#include <algorithm>
#include <array>

#include "host/core/parameters.h"
#include "lib/FONT.h"

namespace host {

namespace {

constexpr int kWidth = pc::Picture::kWidth;
constexpr int kRows = pc::Picture::kRows;
constexpr std::uint32_t kBlack = 0;

ColumnCells within_picture(ColumnCells cells) {
  return {std::clamp(cells.width, 0, kWidth), std::clamp(cells.rows, 0, kRows)};
}

// The plain sum of red, green and blue, 0 to 765, with no weighting for the eye.
int brightness(std::uint32_t rgb) {
  return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
}

// The lowest colour number of `colours` that is black, or -1.
int first_black(const pc::RgbPalette& colours) {
  const auto* at = std::find(colours.begin(), colours.end(), kBlack);
  return at == colours.end() ? -1 : static_cast<int>(at - colours.begin());
}

// The lowest colour number that none of `numbers` is, or -1.
int first_not_among(std::span<const std::uint8_t> numbers) {
  std::array<bool, 256> shown{};
  for (std::uint8_t n : numbers) shown[n] = true;
  const auto* at = std::find(shown.begin(), shown.end(), false);
  return at == shown.end() ? -1 : static_cast<int>(at - shown.begin());
}

int darkest(const pc::RgbPalette& colours) {
  // Of equally dark colours the lowest number wins.
  return static_cast<int>(std::min_element(colours.begin(), colours.end(),
                                           [](std::uint32_t a, std::uint32_t b) {
                                             return brightness(a) < brightness(b);
                                           }) -
                          colours.begin());
}

}  // namespace

ColumnCells column_cells(const std::function<int(char)>& width_of, int glyph_height) {
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, width_of(c));
  const int first = std::max(width_of('#'), width_of(' '));
  // With '#' and digits 8 wide and a height of 8, the cells are 8 + 3 * 8 = 32 columns and 8 * 12
  // + 8 = 104 rows.
  return within_picture(
      {first + 3 * digit, kColumnRowPitch * (kParameterCount - 1) + glyph_height});
}

ColumnCells column_cells(const font& loaded) {
  // Empty cells make the mask hand the frame back unchanged.
  if (loaded.lpFont_Width == nullptr || loaded.lpFont_Data == nullptr) return {};
  const BYTE* widths = loaded.lpFont_Width;
  return column_cells([widths](char c) { return int{widths[c - FIRST_CHAR]}; },
                      loaded.bFont_Height);
}

void hide_column(ColumnCells cells, std::span<std::uint32_t> picture) {
  cells = within_picture(cells);
  for (int y = 0; y < cells.rows; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kWidth;
    // Stops at the first row whose cells would run past the end of a picture that is too short.
    if (row + static_cast<std::size_t>(cells.width) > picture.size()) return;
    std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(row), cells.width, kBlack);
  }
}

// Matches palettes by address, not by colours. The reference points into uses_, so a later call
// that adds an entry can invalidate it.
ColumnMask::PaletteUse& ColumnMask::use_of(const pc::RgbPalette* colours) {
  for (PaletteUse& use : uses_)
    if (use.source == colours) return use;
  return uses_.emplace_back(PaletteUse{colours, -1, first_black(*colours)});
}

std::uint16_t ColumnMask::slot_of(PaletteUse& use) {
  // Added on first use, so a palette that only recoloured lines refer to is not copied in
  // unchanged.
  if (use.slot < 0) use.slot = masked_.add_palette(*use.source);
  return static_cast<std::uint16_t>(use.slot);
}

std::uint16_t ColumnMask::mask_line(int line, const pc::ScannedFrame::LineView& view,
                                    int masked_width) {
  std::uint8_t* numbers = masked_.indices_of(line);
  PaletteUse& use = use_of(view.colours);
  int black = use.black;
  std::uint16_t slot = 0;
  if (black >= 0) {
    slot = slot_of(use);
  } else {
    // Only pixels right of the cells matter, since those inside are overwritten. The span is empty
    // when the cells cover the whole line, and number 0 is then free.
    const std::span<const std::uint8_t> outside(
        numbers + masked_width, static_cast<std::size_t>(view.width - masked_width));
    // The last recoloured palette serves again only if this line does not show its blackened
    // number outside the cells; otherwise a visible pixel would turn black.
    if (recoloured_from_ == view.colours &&
        std::find(outside.begin(), outside.end(), recoloured_number_) == outside.end()) {
      black = recoloured_number_;
      slot = recoloured_slot_;
    } else if (black = first_not_among(outside); black >= 0) {
      // If the outside shows 0, 1, 2 and 5, number 3 becomes black, in a copy, so that other lines
      // showing 3 keep its colour.
      pc::RgbPalette colours = *view.colours;
      colours[static_cast<std::size_t>(black)] = kBlack;
      slot = masked_.add_palette(colours);
      recoloured_from_ = view.colours;
      recoloured_number_ = black;
      recoloured_slot_ = slot;
    } else {
      black = darkest(*view.colours);
      slot = slot_of(use);
    }
  }
  std::fill_n(numbers, masked_width, static_cast<std::uint8_t>(black));
  return slot;
}

const pc::ScannedFrame& ColumnMask::apply(const pc::ScannedFrame& frame, ColumnCells cells) {
  cells = within_picture(cells);
  if (!frame.kept() || cells.empty()) return frame;
  masked_.begin(frame.number(), true);
  uses_.clear();
  // The slot belongs to the previous copy, and the same address may hold other colours by now.
  recoloured_from_ = nullptr;
  for (int line = 0; line < pc::ScannedFrame::kLines; ++line) {
    const pc::ScannedFrame::LineView view = frame.line_view(line);
    const auto number = static_cast<std::uint16_t>(line);
    if (view.width <= 0) {
      masked_.set_line(line, {number, 0, 0, 0});
      continue;
    }
    // Must come before mask_line, which reads the line's numbers from the copy.
    std::copy_n(view.indices, view.width, masked_.indices_of(line));
    const int masked_width =
        pc::Picture::line_of_row(cells.rows) > line ? std::min(cells.width, view.width) : 0;
    const std::uint16_t slot =
        masked_width > 0 ? mask_line(line, view, masked_width) : slot_of(use_of(view.colours));
    masked_.set_line(line, {number, slot, static_cast<std::uint16_t>(view.width), 0});
  }
  return masked_;
}

}  // namespace host
