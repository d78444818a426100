// The VGA adapter on ports 3C0h to 3DFh: sequencer, graphics controller, CRT
// controller, attribute controller, input status register 1 and DAC, its
// video memory (platform/video_memory.h) and a scanline-timed renderer.
//
// The registers are kept as the chips have them (platform/vga_registers.h);
// a change of the sequencer or the graphics controller chooses the video
// memory's paths again.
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

#include "platform/device.h"
#include "platform/vga_registers.h"
#include "platform/video_memory.h"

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

// Where the adapter's frames go.
class Monitor {
 public:
  // Line 0 of `frame` is about to be scanned.
  virtual void frame_started(std::uint64_t frame) = 0;
  // Line 399 of `frame` has been scanned: `picture` is what the monitor showed.
  virtual void frame_finished(std::uint64_t frame, const Picture& picture) = 0;

 protected:
  ~Monitor() = default;
};

class Vga final : public Device, private VideoMemory::Display {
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

  static constexpr std::uint16_t kAttributePort = 0x3C0;
  static constexpr std::uint16_t kAttributeReadPort = 0x3C1;
  static constexpr std::uint16_t kMiscOutputWritePort = 0x3C2;
  static constexpr std::uint16_t kSequencerIndexPort = 0x3C4;
  static constexpr std::uint16_t kSequencerDataPort = 0x3C5;
  static constexpr std::uint16_t kPelMaskPort = 0x3C6;
  static constexpr std::uint16_t kDacReadIndexPort = 0x3C7;  // reads give the DAC state
  static constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
  static constexpr std::uint16_t kDacDataPort = 0x3C9;
  static constexpr std::uint16_t kMiscOutputReadPort = 0x3CC;
  static constexpr std::uint16_t kGraphicsIndexPort = 0x3CE;
  static constexpr std::uint16_t kGraphicsDataPort = 0x3CF;
  static constexpr std::uint16_t kCrtcIndexPort = 0x3D4;
  static constexpr std::uint16_t kCrtcDataPort = 0x3D5;
  static constexpr std::uint16_t kInputStatus1Port = 0x3DA;

  Vga(const VirtualClock& clock, Monitor& monitor);

  static constexpr Picoseconds line_start(std::uint64_t absolute_line) {
    return time_after_periods(0, absolute_line, kLinePeriodNumPs, kLinePeriodDen);
  }
  static constexpr Picoseconds frame_start(std::uint64_t frame) {
    return line_start(frame * kLinesPerFrame);
  }
  static constexpr Picoseconds kFramePeriodApproxPs =
      kLinesPerFrame * kLinePeriodNumPs / kLinePeriodDen;

  // The device's face.
  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  // A sequencer or graphics controller index and its register's value in one
  // word write, as drawing loops select planes: the same as the two byte writes.
  void write_pair(std::uint16_t port, std::uint8_t low, std::uint8_t high) override;
  // Frame start, display end (the picture goes to the monitor) or retrace start.
  void run_event() override;

  // The processor's access to the 64 KB window at A000h.
  VideoMemory& memory() { return memory_; }

  // BIOS mode set (interrupt 10h, AH = 00h): register values of the mode, memory cleared.
  void set_mode(std::uint8_t mode);

  std::uint64_t frame_number() const { return frame_; }
  const Picture& picture() const { return picture_; }

  // Inspection for tests, tools and front ends. A plane number is taken as the
  // read map select takes it, by its low two bits.
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return memory_.plane_byte(plane, offset);
  }
  void set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value);
  // Pixel (x, y) of an unchained 80-byte-per-line page at `page_offset`.
  std::uint8_t page_pixel(std::uint16_t page_offset, int x, int y) const {
    return plane_byte(x & 3, static_cast<std::uint16_t>(page_offset + y * 80 + (x >> 2)));
  }
  std::uint8_t sequencer(int index) const { return seq_[static_cast<unsigned>(index)]; }
  std::uint8_t graphics(int index) const { return gc_[static_cast<unsigned>(index)]; }
  std::uint8_t crtc(int index) const { return crtc_[static_cast<unsigned>(index)]; }
  std::uint8_t attribute(int index) const { return attr_[static_cast<unsigned>(index)]; }
  bool attribute_expects_index() const { return attr_expect_index_; }
  std::uint8_t attribute_index() const { return attr_address_; }
  std::uint8_t dac(int colour, int component) const { return dac_[colour][component]; }
  std::uint8_t dac_write_index() const { return dac_write_index_; }
  std::uint8_t dac_read_index() const { return dac_read_index_; }
  std::uint16_t start_address() const { return crtc_.start_address(); }
  std::uint16_t latched_start_address() const { return latched_start_; }
  bool chained() const { return seq_.get<sequencer::Chain4>() != 0 && mapped_at_a000(); }
  bool graphics_mode() const { return gc_.get<graphics::AlphanumericDisable>() != 0; }
  std::uint8_t mode() const { return mode_; }
  // Status bits 3 and 0 of port 3DAh at time t.
  std::uint8_t input_status(Picoseconds t) const;

 private:
  // Where the frame's scan is: the machine runs one event at each change.
  enum class Phase : std::uint8_t {
    kBeforeFrame,   // line 0 of frame_ is still to come
    kDisplaying,    // lines 0 to 399 are being scanned
    kAfterDisplay,  // the picture is complete; retrace is still to come
  };

  bool mapped_at_a000() const {
    const graphics::MemoryWindow window = gc_.memory_window();
    return window == graphics::MemoryWindow::kA0000_128K ||
           window == graphics::MemoryWindow::kA0000_64K;
  }
  void write_sequencer(std::uint8_t value);
  void write_graphics(std::uint8_t value);
  void write_attribute(std::uint8_t value);
  void write_dac_data(std::uint8_t value);
  std::uint8_t read_dac_data();
  void scan_due_lines() override;
  void render_lines_until(int end_line);
  void render_line(int line);
  void before_visible_change() {
    if (now() >= next_render_ps_) scan_due_lines();
  }
  void set_next_render(Picoseconds t) {
    next_render_ps_ = t;
    memory_.set_scan_due(t);
  }
  void schedule_phase();
  void set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  Monitor& monitor_;
  VideoMemory memory_;

  std::uint8_t misc_output_ = 0x67;
  std::uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0;
  SequencerRegisters seq_;
  GraphicsRegisters gc_;
  CrtcRegisters crtc_;
  AttributeRegisters attr_;
  bool attr_expect_index_ = true;
  std::uint8_t attr_address_ = 0x20;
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
  Phase phase_ = Phase::kBeforeFrame;
  std::uint16_t latched_start_ = 0;
  int rendered_lines_ = 0;
  int last_row_ = -1;
  std::uint32_t last_row_address_ = 0;
  Picoseconds next_render_ps_ = kNever;
  Picture picture_;
};

}  // namespace pc
