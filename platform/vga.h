// The VGA adapter on ports 3C0h to 3DFh: sequencer, graphics controller, CRT
// controller, attribute controller, input status register 1 and DAC, its
// video memory (platform/video_memory.h) and a scanline-timed scan-out.
//
// The registers are kept as the chips have them (platform/vga_registers.h);
// a change of the sequencer or the graphics controller chooses the video
// memory's paths again.
//
// Timing is mode 13h's, which neither unchaining nor text mode changes:
// 25.175 MHz dot clock, 800 dots a line (31.778 us), 449 lines a frame
// (70.086 Hz); lines 0 to 399 are displayed, vertical retrace is on lines 412
// and 413. Input status bit 3 is set during the vertical retrace, bit 0
// whenever the display is not active (from dot 640 of each line, and lines 400
// to 448). The start address is latched at the start of vertical retrace and
// used for the frame that follows.
//
// Each line is scanned at its own time: before any write that changes what is
// shown (video memory, DAC, CRT controller, attribute controller) the lines
// whose time has passed are scanned, so the picture shows tearing and
// mid-frame changes as a VGA would. The CRT controller scans as the chip does:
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
// What each line showed is kept as colour indices (platform/scanned_frame.h);
// the RGB picture is made only when someone asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/scanned_frame.h"
#include "platform/vga_registers.h"
#include "platform/video_memory.h"

namespace pc {

// Where the adapter's frames go.
class Monitor {
 public:
  // Whether anyone will look at the picture of `frame`, asked as the frame
  // starts: a frame nobody looks at is not scanned into lines at all.
  virtual bool looks_at(std::uint64_t frame) = 0;
  // Line 0 of `frame` is about to be scanned.
  virtual void frame_started(std::uint64_t frame) = 0;
  // Line 399 of `frame` has been scanned: `scanned` is what the monitor showed.
  virtual void frame_finished(std::uint64_t frame, const ScannedFrame& scanned) = 0;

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
  // Whether a word write of `low` to `port` is an index and value that
  // select planes (the map mask, the read map select), as drawing loops
  // write them for every block; write_pair() takes such a pair without a call.
  static bool selects_plane(std::uint16_t port, std::uint8_t low) {
    return (port == kSequencerIndexPort &&
            (low & SequencerRegisters::kIndexMask) == sequencer::kMapMask) ||
           (port == kGraphicsIndexPort &&
            (low & GraphicsRegisters::kIndexMask) == graphics::kReadMapSelect);
  }
  // Inline, so that the machine's word write reaches the plane select of a
  // drawing loop without a call.
  void write_pair(std::uint16_t port, std::uint8_t low, std::uint8_t high) override {
    if (port == kSequencerIndexPort) {
      seq_index_ = low & SequencerRegisters::kIndexMask;
      write_sequencer(high);
    } else if (port == kGraphicsIndexPort) {
      gc_index_ = low & GraphicsRegisters::kIndexMask;
      write_graphics(high);
    } else {
      Device::write_pair(port, low, high);
    }
  }
  // Frame start, display end (the picture goes to the monitor), retrace
  // start, or the time from which a video memory write scans first.
  void run_event() override;

  // The processor's access to the 64 KB window at A000h.
  VideoMemory& memory() { return memory_; }

  // BIOS mode set (interrupt 10h, AH = 00h): register values and colours of
  // the mode (platform/bios_palette.h), memory cleared unless kept.
  void set_mode(std::uint8_t mode, bool keep_memory = false);

  std::uint64_t frame_number() const { return frame_; }
  // The last frame scanned to its end, and its RGB picture, made on the first
  // call (all black before the first frame; only for a frame that was kept).
  const ScannedFrame& last_frame() const { return frames_[scanning_ ^ 1]; }
  const Picture& picture() const { return last_frame().rgb(); }
  // RGB pictures made so far, by whoever asked.
  std::uint64_t picture_conversions() const {
    return frames_[0].conversions() + frames_[1].conversions();
  }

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
  std::uint8_t input_status(Picoseconds t) const {
    // The status holds between its edges; only a read past them works it out.
    if (t >= status_from_ && t < status_until_) return status_;
    return status_piece_at(t);
  }

 private:
  static constexpr std::uint64_t kDotsPerFrame =
      static_cast<std::uint64_t>(kDotsPerLine) * kLinesPerFrame;
  // One dot is 1e12 / 25,175,000 = 40,000,000 / 1007 ps.
  static constexpr std::uint64_t kDotPeriodNumPs = kLinePeriodNumPs / kDotsPerLine;

  // Exact times within one frame in 64-bit arithmetic. Frame f starts at
  // `begin` = line_start(449 f), the exact instant rounded up; `error` =
  // 1007 begin - 449 f * 32e9 (0 to 1006) carries that rounding, so that
  // dot and line times within the frame come from the same rational periods
  // as line_start() without its 128-bit division.
  struct FrameTiming {
    std::uint64_t frame = 0;
    Picoseconds begin = 0;
    Picoseconds end = 0;  // the next frame's begin
    std::uint64_t error = 0;

    static FrameTiming of(std::uint64_t frame);
    // The frame after this one, in 64-bit arithmetic.
    FrameTiming next() const;
    bool holds(Picoseconds t) const { return t >= begin && t < end; }
    // Dots of the frame begun by t, which the frame holds.
    std::uint64_t dots_at(Picoseconds t) const {
      return ((t - begin) * kLinePeriodDen + error) / kDotPeriodNumPs;
    }
    // The first picosecond of dot `dot` of the frame.
    Picoseconds dot_start(std::uint64_t dot) const {
      return begin + (dot * kDotPeriodNumPs + kLinePeriodDen - 1 - error) / kLinePeriodDen;
    }
    Picoseconds line_start(int line) const {
      return dot_start(static_cast<std::uint64_t>(line) * kDotsPerLine);
    }
  };
  // The timing of the frame that holds t, kept from the last call.
  const FrameTiming& timing_at(Picoseconds t) const {
    if (!status_timing_.holds(t)) locate_status_frame(t);
    return status_timing_;
  }
  void locate_status_frame(Picoseconds t) const;
  static std::uint64_t frame_of(Picoseconds t);
  // Works out the status at t and the span it holds for.
  std::uint8_t status_piece_at(Picoseconds t) const;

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
    unsigned maximum_scan_line = 0;
    bool double_scan = false;
    std::uint16_t row_step = 0;  // addresses from one character row to the next
  };
  void take_scan_settings();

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
  // The register written is decoded from the index, not read back from the
  // file: a load right behind the store to an index it cannot foresee stalls
  // the processor. The map mask and the read map select, which drawing loops
  // write all the time, are taken inline; the rest out of line.
  void write_sequencer(std::uint8_t value) {
    seq_.store(seq_index_, value);
    if (seq_index_ == sequencer::kMapMask) {
      memory_.set_map_mask(sequencer::MapMask::of(value));
    } else {
      write_sequencer_other();
    }
  }
  void write_graphics(std::uint8_t value) {
    if (gc_index_ == graphics::kReadMapSelect) {
      gc_.store(gc_index_, value);
      memory_.set_read_map(graphics::ReadMapSelect::of(value));
    } else {
      write_graphics_other(value);
    }
  }
  void write_sequencer_other();
  void write_graphics_other(std::uint8_t value);
  void write_attribute(std::uint8_t value);
  void write_dac_data(std::uint8_t value);
  std::uint8_t read_dac_data();
  void scan_due_lines() override;
  void render_lines_until(int end_line);
  void render_line(int line);
  void start_scan();
  void end_scan_line(int line);
  // Copies `cells` cells from counter value `counter` on, as the CRT
  // controller addresses them, as four colour indices each.
  void fetch_cells(std::uint8_t* out, std::uint16_t counter, int cells) const;
  // Scans the lines whose time has passed with the registers as they were,
  // before a change to them.
  void before_visible_change() {
    if (now() >= next_render_ps_) scan_due_lines();
    scan_settings_stale_ = true;
  }
  void set_next_render(Picoseconds t) {
    next_render_ps_ = t;
    memory_.set_scan_due(t);
    schedule_next_event();
  }
  // The next event: the phase's, or before it the time from which a write to
  // video memory must first have the due lines scanned, which the memory is
  // told then, so that a write never reads the clock.
  void schedule_next_event() {
    schedule(next_render_ps_ > now() && next_render_ps_ < phase_event_ps_ ? next_render_ps_
                                                                          : phase_event_ps_);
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
  RgbPalette rgb_{};
  // Set when the DAC changes; the next line scanned takes a copy.
  bool palette_changed_ = true;
  std::uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_step_ = 0, dac_read_step_ = 0;
  std::uint8_t dac_pending_[3] = {};
  bool dac_reading_ = false;
  std::uint8_t mode_ = 3;

  // Scan state of the current frame.
  std::uint64_t frame_ = 0;
  Phase phase_ = Phase::kBeforeFrame;
  std::uint16_t latched_start_ = 0;
  FrameTiming scan_timing_;
  int rendered_lines_ = 0;
  Picoseconds next_render_ps_ = kNever;
  Picoseconds phase_event_ps_ = kNever;
  ScanSettings scan_;
  bool scan_settings_stale_ = true;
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
  mutable FrameTiming status_timing_;
  mutable Picoseconds status_from_ = 0;
  mutable Picoseconds status_until_ = 0;
  mutable std::uint8_t status_ = 0;
};

}  // namespace pc
