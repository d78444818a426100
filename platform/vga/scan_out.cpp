#include "platform/vga/scan_out.h"

#include <bit>
#include <cstring>

namespace pc {

void ScanOut::begin_frame(std::uint64_t frame, bool kept, std::uint16_t start_address) {
  scanned_lines_ = 0;
  keeping_ = kept;
  start_address_ = start_address;
  frames_[scanning_].begin(frame, kept);
}

void ScanOut::scan_until(int end_line, const ScanSettings& settings, const RgbPalette& colours,
                         bool& colours_changed) {
  // A line shares the cells of an earlier one only within one batch: between
  // two batches something shown may have changed.
  settings_ = settings;
  fetched_line_ = -1;
  while (scanned_lines_ < end_line) scan_line(scanned_lines_++, colours, colours_changed);
}

inline void ScanOut::end_line(int line) {
  if (static_cast<unsigned>(line) == settings_.line_compare) {
    row_start_ = 0;
    row_scan_ = 0;
    second_scan_ = false;
    split_ = true;
    return;
  }
  if (settings_.double_scan) {
    second_scan_ = !second_scan_;
    if (second_scan_) return;
  }
  if (row_scan_ == settings_.maximum_scan_line) {
    row_scan_ = 0;
    row_start_ = static_cast<std::uint16_t>(row_start_ + settings_.row_step);
  } else {
    row_scan_ = (row_scan_ + 1) & crtc::MaximumScanLine::kMask;
  }
}

void ScanOut::scan_line(int line, const RgbPalette& colours, bool& colours_changed) {
  if (line == 0) {
    row_start_ = start_address_;
    row_scan_ = settings_.preset_row_scan;
    second_scan_ = false;
    split_ = false;
  } else {
    end_line(line - 1);
  }
  ScannedFrame& frame = frames_[scanning_];
  if (!settings_.shown) {
    // Blanked display, or text mode, which this adapter shows as a blank screen.
    frame.set_line(line, ScannedFrame::Line{});
    return;
  }
  if (colours_changed) {
    palette_ = frame.add_palette(colours);
    colours_changed = false;
  }
  ScannedFrame::Line shown;
  shown.palette = palette_;
  shown.first = split_ && settings_.split_unpanned ? 0 : settings_.pan;
  shown.width = settings_.width;
  const int cells = settings_.cells + (shown.first != 0 ? 1 : 0);
  if (fetched_line_ >= 0 && row_start_ == fetched_counter_ && cells == fetched_cells_) {
    shown.indices = static_cast<std::uint16_t>(fetched_line_);
  } else {
    fetch_cells(frame.indices_of(line), row_start_, cells);
    shown.indices = static_cast<std::uint16_t>(line);
    fetched_line_ = line;
    fetched_counter_ = row_start_;
    fetched_cells_ = cells;
  }
  frame.set_line(line, shown);
}

// A cell holds plane p in byte p, which is pixel 4i + p of the cells it
// shows: on a little-endian host a cell is stored as its four indices.
static_assert(std::endian::native == std::endian::little);

namespace {

// The cells of a whole line, 16 bytes at a time: for this size plain loads
// and stores beat both the library's memcpy and a string move.
constexpr int kLineCells = Picture::kWidth / 4;

void copy_line_cells(std::uint8_t* out, const std::uint32_t* from) {
  for (int i = 0; i < kLineCells; i += 4) {
    std::uint64_t low, high;
    std::memcpy(&low, from + i, sizeof low);
    std::memcpy(&high, from + i + 2, sizeof high);
    std::memcpy(out + 4 * i, &low, sizeof low);
    std::memcpy(out + 4 * i + 8, &high, sizeof high);
  }
}

}  // namespace

void ScanOut::fetch_cells(std::uint8_t* out, std::uint16_t counter, int cells) const {
  const ScanSettings& s = settings_;
  if (s.address_shift == 0 && s.pel_mask == 0xFFFFFFFFu && counter + cells <= 0x10000) {
    // Byte mode, as the tweaked mode scans: consecutive cells.
    const std::uint32_t* from = memory_.cells() + counter;
    if (cells == kLineCells || cells == kLineCells + 1) {
      copy_line_cells(out, from);
      if (cells > kLineCells) std::memcpy(out + 4 * kLineCells, from + kLineCells, 4);
    } else {
      std::memcpy(out, from, sizeof(std::uint32_t) * static_cast<unsigned>(cells));
    }
    return;
  }
  for (int i = 0; i < cells; ++i) {
    const auto value = static_cast<std::uint16_t>(counter + i);
    std::uint16_t address = value;
    if (s.address_shift == 2) {
      address = static_cast<std::uint16_t>(value << 2);
    } else if (s.address_shift == 1) {
      address = static_cast<std::uint16_t>(value << 1 | (value >> s.wrap_bit & 1));
    }
    const std::uint32_t cell = memory_.cell(address) & s.pel_mask;
    std::memcpy(out + 4 * i, &cell, sizeof cell);
  }
}

}  // namespace pc
