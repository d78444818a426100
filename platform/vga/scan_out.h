// The VGA's scan-out: the lines of a frame as the CRT controller and the
// attribute controller make them of video memory, kept as colour indices
// (platform/vga/scanned_frame.h).
//
// The adapter scans each line at its own time (platform/vga/vga.h); this
// scans the lines it is told to, with the registers as they are then:
// - the frame starts at the latched start address with the row scan counter
//   at the preset row scan; each line ends by counting the row scan up (every
//   other line when double scanning), and the line on which it reaches the
//   maximum scan line ends the character row: the next row starts the offset
//   register's value times two addresses further on, as the offset is then;
// - the line after the one whose number equals line compare (ten bits, bit 8
//   in the overflow register, bit 9 in the maximum scan line register) starts
//   again at address 0 with row scan 0: the split screen;
// - a line shows the characters from its row's start, each counter value
//   giving the four pixels of one 32-bit memory cell at the address the
//   counter puts out: the counter itself in byte mode; shifted left one, bit 0
//   from bit 13 or 15 (address wrap select), in word mode; shifted left two in
//   double-word mode, which addresses the cells that chain-4 writes fill;
// - horizontal pel panning (attribute index 13h) shifts each line left by its
//   value in half pixels, as 256-colour modes count it (an odd value shows as
//   the even value below it); with the pixel panning mode bit set, the lines
//   of the split screen are not panned.
// Text mode, and a display blanked by the attribute controller's palette
// address source, scan as blank lines. A frame nobody looks at is not
// scanned at all.
#pragma once

#include <cstdint>

#include "platform/vga/scanned_frame.h"
#include "platform/vga/video_memory.h"

namespace pc {

// What the registers make of each line, taken again at the start of the
// first batch of lines after a change that is shown.
struct ScanSettings {
  bool shown = false;  // graphics, and the palette address source set
  std::uint8_t address_shift = 0;
  std::uint8_t wrap_bit = 13;
  std::uint32_t pel_mask = 0xFFFFFFFF;  // in each byte
  int cells = 0;                        // cells shown a line
  std::uint16_t width = 0;              // pixels shown a line
  std::uint16_t pan = 0;                // pixels a line is panned by
  bool split_unpanned = false;
  unsigned line_compare = 0;
  unsigned preset_row_scan = 0;
  unsigned maximum_scan_line = 0;
  bool double_scan = false;
  std::uint16_t row_step = 0;  // addresses from one character row to the next
};

class ScanOut {
 public:
  explicit ScanOut(const VideoMemory& memory) : memory_(memory) {}
  ScanOut(const ScanOut&) = delete;
  ScanOut& operator=(const ScanOut&) = delete;

  // Line 0 of `frame` comes, from `start_address`; `kept`: whether anyone looks at it.
  void begin_frame(std::uint64_t frame, bool kept, std::uint16_t start_address);
  bool keeping() const { return keeping_; }
  // Lines scanned of the frame so far.
  int scanned_lines() const { return scanned_lines_; }
  // Scans the lines up to `end_line` with `settings` and the DAC's colours;
  // a change of the colours since the last line scanned is kept with the next.
  void scan_until(int end_line, const ScanSettings& settings, const RgbPalette& colours,
                  bool& colours_changed);
  // The frame is complete: it becomes the last frame.
  void finish_frame() { scanning_ ^= 1; }

  // The last frame scanned to its end (all black before the first one).
  const ScannedFrame& last_frame() const { return frames_[scanning_ ^ 1]; }
  // RGB pictures made so far, by whoever asked.
  std::uint64_t picture_conversions() const {
    return frames_[0].conversions() + frames_[1].conversions();
  }

 private:
  void scan_line(int line, const RgbPalette& colours, bool& colours_changed);
  void end_line(int line);
  // Copies `cells` cells from counter value `counter` on, as the CRT
  // controller addresses them, as four colour indices each.
  void fetch_cells(std::uint8_t* out, std::uint16_t counter, int cells) const;

  const VideoMemory& memory_;
  ScanSettings settings_;
  int scanned_lines_ = 0;
  std::uint16_t start_address_ = 0;
  // The CRT controller's counters: the address the current character row
  // starts at, the row scan counter, the second scan of a double-scanned line.
  std::uint16_t row_start_ = 0;
  unsigned row_scan_ = 0;
  bool second_scan_ = false;
  bool split_ = false;  // line compare has matched in this frame
  // The last line of the current batch that fetched its own cells, and what
  // it fetched: a line that fetches the same shares them.
  int fetched_line_ = -1;
  std::uint16_t fetched_counter_ = 0;
  int fetched_cells_ = 0;
  std::uint16_t palette_ = 0;
  // The frame being scanned and the last one finished, by turns, and the
  // picture they share; whether the one being scanned is kept, lines and all.
  SharedPicture shared_picture_;
  ScannedFrame frames_[2]{ScannedFrame(shared_picture_), ScannedFrame(shared_picture_)};
  bool keeping_ = true;
  int scanning_ = 0;
};

}  // namespace pc
