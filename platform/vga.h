// The VGA adapter: planar video memory, sequencer, graphics controller, CRT
// controller, attribute controller, input status register 1 and DAC, and a
// scanline-timed renderer.
//
// Memory is four planes of 64 KB, kept as one 32-bit word per address with
// plane p in byte p, so a write through the map mask, the latches and the
// bit mask is one masked store. Writes use write mode 0: each enabled plane
// gets (data AND bit mask) OR (latch AND NOT bit mask). Reads load the latches
// from all four planes and return the plane chosen by the read map select.
// With chain-4 on (mode 13h), address A selects plane A AND 3 at plane offset
// A AND FFFCh.
//
// Timing is mode 13h's, which neither unchaining nor text mode changes:
// 25.175 MHz dot clock, 800 dots a line (31.778 us), 449 lines a frame
// (70.086 Hz); lines 0 to 399 are displayed, vertical retrace is on lines 412
// and 413. Input status bit 3 is set during the vertical retrace, bit 0
// whenever the display is not active (horizontal blanking and lines 400 to
// 448). The start address is latched at the start of vertical retrace and used
// for the frame that follows. Each line is scanned at its own time: before any
// write that changes what is shown (video memory, DAC, start address, offset)
// the lines whose time has passed are rendered, so the picture shows tearing
// and mid-frame palette changes as a VGA would.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace pc {

// One frame's picture as the monitor shows it: 400 lines of 320 RGB pixels
// (0x00RRGGBB), each DAC component v turned into 8 bits as (v * 255 + 31) / 63.
struct Picture {
  static constexpr int kWidth = 320;
  static constexpr int kLines = 400;
  static constexpr int kRows = 200;
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kLines, 0);

  std::uint32_t line_pixel(int x, int line) const { return pixels[line * kWidth + x]; }
  // The 320x200 picture: each pixel row is scanned twice; its first scan stands for it.
  std::uint32_t at(int x, int y) const { return line_pixel(x, 2 * y); }
};

constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

class Vga {
 public:
  static constexpr int kDotsPerLine = 800;
  static constexpr int kActiveDots = 640;
  static constexpr int kLinesPerFrame = 449;
  static constexpr int kDisplayedLines = 400;
  static constexpr int kRetraceFirstLine = 412;
  static constexpr int kRetraceLines = 2;
  // One line is 800 / 25,175,000 s = 32,000,000,000 / 1007 ps exactly.
  static constexpr std::uint64_t kLinePeriodNumPs = 32'000'000'000ULL;
  static constexpr std::uint64_t kLinePeriodDen = 1007;

  Vga();

  static constexpr Picoseconds line_start(std::uint64_t absolute_line) {
    return time_after_periods(0, absolute_line, kLinePeriodNumPs, kLinePeriodDen);
  }
  static constexpr Picoseconds frame_start(std::uint64_t frame) {
    return line_start(frame * kLinesPerFrame);
  }
  static constexpr Picoseconds kFramePeriodApproxPs =
      kLinesPerFrame * kLinePeriodNumPs / kLinePeriodDen;

  void attach_clock(const VirtualClock* clock) { clock_ = clock; }

  // CPU access to the 64 KB window at A000h.
  void cpu_write(std::uint16_t offset, std::uint8_t value) {
    if (clock_->now() >= next_render_ps_) render_due_lines();
    if (access_ == Access::kPlanar) {
      // Write mode 0 folded into three terms: the planes the map mask leaves
      // alone, the CPU byte where the bit mask lets it through, the latches elsewhere.
      std::uint32_t& cell = vram_[offset];
      cell = static_cast<std::uint32_t>((cell & write_keep_) |
                                        ((value * 0x01010101u) & write_data_) | write_latch_);
    } else if (access_ == Access::kChained) {
      write_chained(offset, value);
    }
  }
  std::uint8_t cpu_read(std::uint16_t offset) {
    if (access_ == Access::kPlanar) {
      latch_ = vram_[offset];
      update_write_terms();
      return static_cast<std::uint8_t>(latch_ >> read_shift_);
    }
    if (access_ == Access::kChained) return read_chained(offset);
    return 0xFF;  // nothing is mapped at A000h
  }

  // Ports 3C0h to 3DAh.
  void write_port(std::uint16_t port, std::uint8_t value);
  // A 16-bit write to an index port: the index, then the register's value.
  void write_port_word(std::uint16_t port, std::uint8_t low, std::uint8_t high);
  std::uint8_t read_port(std::uint16_t port);

  // BIOS mode set (interrupt 10h, AH = 00h): register values of the mode, memory cleared.
  void set_mode(std::uint8_t mode);

  // Frame events, driven by the machine.
  Picoseconds next_event() const { return next_event_ps_; }
  enum class Event { kNone, kFrameStarted, kFrameFinished, kRetraceStarted };
  // Handles the event due at the current time and reports which it was.
  Event run_event();
  std::uint64_t frame_number() const { return frame_; }
  const Picture& picture() const { return picture_; }

  // Inspection for tests, tools and front ends. A plane number is taken as the
  // read map select takes it, by its low two bits.
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return static_cast<std::uint8_t>(vram_[offset] >> (8 * (plane & 3)));
  }
  void set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value);
  // Pixel (x, y) of an unchained 80-byte-per-line page at `page_offset`.
  std::uint8_t page_pixel(std::uint16_t page_offset, int x, int y) const {
    return plane_byte(x & 3, static_cast<std::uint16_t>(page_offset + y * 80 + (x >> 2)));
  }
  std::uint8_t sequencer(int index) const { return seq_[index & 7]; }
  std::uint8_t graphics(int index) const { return gc_[index & 15]; }
  std::uint8_t crtc(int index) const { return crtc_[index & 31]; }
  std::uint8_t attribute(int index) const { return attr_[index & 31]; }
  bool attribute_expects_index() const { return attr_expect_index_; }
  std::uint8_t attribute_index() const { return attr_index_; }
  std::uint8_t dac(int colour, int component) const { return dac_[colour][component]; }
  std::uint8_t dac_write_index() const { return dac_write_index_; }
  std::uint8_t dac_read_index() const { return dac_read_index_; }
  std::uint16_t start_address() const {
    return static_cast<std::uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]);
  }
  std::uint16_t latched_start_address() const { return latched_start_; }
  bool chained() const { return access_ == Access::kChained; }
  bool graphics_mode() const { return (gc_[6] & 1) != 0; }
  std::uint8_t mode() const { return mode_; }
  // Status bits 3 and 0 of port 3DAh at time t.
  std::uint8_t input_status(Picoseconds t) const;

 private:
  enum class Access { kNone, kPlanar, kChained };

  void write_chained(std::uint16_t offset, std::uint8_t value);
  std::uint8_t read_chained(std::uint16_t offset);
  void update_access();
  void update_masks();
  void update_write_terms() {
    write_keep_ = ~map_mask32_ & 0xFFFFFFFFu;
    write_data_ = bit_mask32_ & map_mask32_;
    write_latch_ = latch_ & ~bit_mask32_ & map_mask32_;
  }
  void render_due_lines();
  void render_lines_until(int end_line);
  void render_line(int line);
  void before_visible_change();
  void schedule();
  void set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  const VirtualClock* clock_ = nullptr;
  std::vector<std::uint32_t> vram_ = std::vector<std::uint32_t>(65536, 0);
  std::uint32_t latch_ = 0;
  std::uint32_t map_mask32_ = 0xFFFFFFFF;
  std::uint32_t bit_mask32_ = 0xFFFFFFFF;
  // 64-bit so that the stores into video memory cannot alias them.
  std::uint64_t write_keep_ = 0;
  std::uint64_t write_data_ = 0xFFFFFFFF;
  std::uint64_t write_latch_ = 0;
  int read_shift_ = 0;
  Access access_ = Access::kNone;

  std::uint8_t misc_output_ = 0x67;
  std::uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0;
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 16> gc_{};
  std::array<std::uint8_t, 32> crtc_{};
  std::array<std::uint8_t, 32> attr_{};
  bool attr_expect_index_ = true;
  std::uint8_t attr_index_ = 0x20;
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t dac_[256][3] = {};
  std::uint32_t rgb_[256] = {};
  std::uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_step_ = 0, dac_read_step_ = 0;
  std::uint8_t dac_pending_[3] = {};
  bool dac_reading_ = false;
  std::uint8_t mode_ = 3;

  // Scan state of the current frame.
  std::uint64_t frame_ = 0;
  int phase_ =
      0;  // 0: before line 0 of frame_, 1: displaying, 2: after display end, 3: after retrace start
  std::uint16_t latched_start_ = 0;
  int rendered_lines_ = 0;
  int last_row_ = -1;
  std::uint32_t last_row_address_ = 0;
  Picoseconds next_render_ps_ = kNever;
  Picoseconds next_event_ps_ = 0;
  Picture picture_;
};

}  // namespace pc
