// The VGA adapter on ports 3C0h to 3DFh: sequencer, graphics controller, CRT
// controller, attribute controller, input status register 1 and DAC, its
// video memory and a scanline-timed scan-out.
//
// The adapter's files, one job each:
// - vga.h, vga.cpp: the device, its two timers and when lines are scanned;
// - ports.cpp: the registers behind the ports, the DAC, a mode set's loading;
// - video_mode.h: what a mode set loads (the BIOS's values are in
//   platform/bios/video_modes.h);
// - registers.h: the indexed registers with their fields named;
// - timing.h, timing.cpp: the frame's exact times and the input status;
// - scan_out.h, scan_out.cpp: how the CRT controller makes lines of memory;
// - scanned_frame.h, scanned_frame.cpp: a scanned frame, and its RGB picture;
// - video_window.h: the processor's byte access to video memory;
// - video_memory.h, video_memory.cpp: the planes, latches and write and read
//   paths behind it.
//
// Each displayed line is scanned at its own time: before any change of what
// is shown (video memory, DAC, CRT controller, attribute controller) the
// lines whose time has passed are scanned with the registers as they were, so
// the picture shows tearing and mid-frame changes as a VGA would. A line is
// scanned once its time has begun, so a change during line n shows from line
// n + 1. The start address is latched at the start of vertical retrace and
// used for the frame that follows.
//
// Two timers: the frame phase (line 0, the end of the display at line 400,
// the retrace at line 412), and the scan deadline, the time from which a
// write to video memory must first have the due lines scanned; the memory is
// told then, so that a write never reads the clock.
#pragma once

#include <array>
#include <cstdint>

#include "platform/device.h"
#include "platform/timer.h"
#include "platform/vga/registers.h"
#include "platform/vga/scan_out.h"
#include "platform/vga/scanned_frame.h"
#include "platform/vga/timing.h"
#include "platform/vga/video_memory.h"
#include "platform/vga/video_mode.h"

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

class Vga final : public Device, public DisplayTiming, private VideoMemory::Display {
 public:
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

  // The device's face. Word writes to the sequencer's, graphics controller's
  // and CRT controller's index ports write the index and its register in one
  // call, as drawing loops select planes.
  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::span<const WordPort> word_ports() const override;
  std::span<Timer* const> timers() override { return timer_list_; }

  // The processor's access to the 64 KB window at A000h.
  VideoMemory& memory() { return memory_; }

  // A mode set (the BIOS's interrupt 10h, AH = 00h): every register and
  // colour of `mode`, the DAC's indexes and the attribute flip-flop back to
  // their start, memory cleared unless kept.
  void set_mode(const VideoMode& mode, bool keep_memory = false);

  std::uint64_t frame_number() const { return frame_; }
  // The last frame scanned to its end, and its RGB picture, made on the first
  // call (all black before the first frame; only for a frame that was kept).
  const ScannedFrame& last_frame() const { return scan_out_.last_frame(); }
  const Picture& picture() const { return last_frame().rgb(); }
  // RGB pictures made so far, by whoever asked.
  std::uint64_t picture_conversions() const { return scan_out_.picture_conversions(); }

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
  std::uint8_t input_status(Picoseconds t) const { return status_.at(t); }

 private:
  // Where the frame's scan is; the frame phase timer runs at each change.
  enum class Phase : std::uint8_t {
    kBeforeFrame,   // line 0 of frame_ is still to come
    kDisplaying,    // lines 0 to 399 are being scanned
    kAfterDisplay,  // the picture is complete; retrace is still to come
  };

  // ---- vga.cpp: the timers and when lines are scanned ----
  void frame_phase();
  void scan_deadline();
  void schedule_phase();
  // Scans the lines whose time has passed; the memory asks before a write.
  void scan_due_lines() override;
  void scan_until(int end_line);
  // Scans the lines whose time has passed with the registers as they were,
  // before a change to them.
  void before_visible_change() {
    if (now() >= next_scan_ps_) scan_due_lines();
    scan_settings_stale_ = true;
  }
  // From t on, the next write to video memory scans first.
  void set_next_scan(Picoseconds t);

  // ---- ports.cpp: registers, DAC, mode set ----
  bool mapped_at_a000() const {
    const graphics::MemoryWindow window = gc_.memory_window();
    return window == graphics::MemoryWindow::kA0000_128K ||
           window == graphics::MemoryWindow::kA0000_64K;
  }
  // The register written is decoded from the index, not read back from the
  // file: a load right behind the store to an index it cannot foresee stalls
  // the processor. The map mask and the read map select, which drawing loops
  // write all the time, are taken inline; the rest out of line, never inlined,
  // so that the word writes stay leaves that save no register.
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
  // The word writes of the index ports whose data port is the one above:
  // the index, then its register, as word_ports() registers them.
  static void write_sequencer_word(Device& device, std::uint8_t index, std::uint8_t value);
  static void write_graphics_word(Device& device, std::uint8_t index, std::uint8_t value);
  static void write_crtc_word(Device& device, std::uint8_t index, std::uint8_t value);
  [[gnu::noinline]] void write_sequencer_other();
  [[gnu::noinline]] void write_graphics_other(std::uint8_t value);
  void write_crtc(std::uint8_t value);
  void write_attribute(std::uint8_t value);
  void write_dac_data(std::uint8_t value);
  std::uint8_t read_dac_data();
  void set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // What the registers make of each line now.
  ScanSettings scan_settings() const;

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

  // The frame under way and its scan.
  std::uint64_t frame_ = 0;
  Phase phase_ = Phase::kBeforeFrame;
  std::uint16_t latched_start_ = 0;
  FrameTiming scan_timing_ = FrameTiming::of(0);
  // From this time on the lines scanned so far are behind: kNever while none is coming.
  Picoseconds next_scan_ps_ = kNever;
  ScanSettings scan_settings_;
  bool scan_settings_stale_ = true;
  ScanOut scan_out_{memory_};
  InputStatus status_;

  Timer frame_phase_timer_{*this, runs<&Vga::frame_phase>};
  Timer scan_deadline_timer_{*this, runs<&Vga::scan_deadline>};
  // The frame phase first: at line 0 it sets the deadline itself.
  Timer* const timer_list_[2] = {&frame_phase_timer_, &scan_deadline_timer_};
};

}  // namespace pc
