// The VGA's video memory as the processor reaches it in the 64 KB window at
// A000h: four planes behind the sequencer's map mask and the graphics
// controller's write and read paths, with the four latches.
//
// Memory is kept as one 32-bit cell per address with plane p in byte p, so a
// write through the map mask, the latches and the bit mask is one masked
// store. The path a write or a read takes is chosen from the registers each
// time one of them changes, never at each access:
// - planar, write mode 0: each enabled plane gets (data AND bit mask) OR
//   (latch AND NOT bit mask); a read loads the latches from all four planes
//   and gives the plane that the read map select names;
// - chained (chain-4, mode 13h): address A reaches plane A AND 3 at plane
//   offset A AND FFFCh, if the map mask enables that plane;
// - unmapped: the memory map select puts the planes elsewhere, so writes
//   reach nothing and reads give FFh.
// Write modes 1 to 3, set/reset, the data rotate, the logical functions and
// read mode 1 are not built yet: planar writes go as write mode 0 and reads as
// read mode 0. Each belongs in a path of its own, chosen in configure().
//
// This header is part of the library's door, so that a video memory byte costs
// a few instructions: it includes nothing beyond the clock and the register fields.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/vga_registers.h"

namespace pc {

class VideoMemory {
 public:
  static constexpr unsigned kAddresses = 65536;

  // Plane mask bits 0 to 3 as the byte lanes of a cell: 0101b gives 00FF00FFh.
  static constexpr std::uint32_t expand_planes(unsigned mask) {
    return ((mask * 0x00204081u) & 0x01010101u) * 0xFFu;
  }

  // Whoever shows the memory: asked to scan the lines whose time has passed
  // before a write at or after the time set with set_scan_due().
  class Display {
   public:
    virtual void scan_due_lines() = 0;

   protected:
    ~Display() = default;
  };

  VideoMemory(const VirtualClock& clock, Display& display);
  ~VideoMemory();
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  // The video memory of the current machine, which the library's calls reach.
  static VideoMemory& current() { return *current_; }
  static void set_current(VideoMemory* memory) { current_ = memory; }

  // A processor write and read at A000h:offset.
  void write(std::uint16_t offset, std::uint8_t value) {
    if (clock_.now() >= scan_due_ps_) display_.scan_due_lines();
    if (write_path_ == WritePath::kPlanarMode0) {
      // Write mode 0 folded into three terms: the planes the map mask leaves
      // alone, the processor's byte where the bit mask lets it through, the
      // latches elsewhere.
      std::uint32_t& cell = cells_[offset];
      cell = static_cast<std::uint32_t>((cell & write_keep_) |
                                        ((value * 0x01010101u) & write_data_) | write_latch_);
    } else {
      write_other(offset, value);
    }
  }
  std::uint8_t read(std::uint16_t offset) {
    if (read_path_ == ReadPath::kPlanarMode0) {
      load_latches(cells_[offset]);
      return static_cast<std::uint8_t>(latch_ >> read_shift_);
    }
    return read_other(offset);
  }

  // Takes the sequencer's and graphics controller's registers and chooses the
  // paths again. The three registers a drawing loop writes all the time have
  // their own calls, which change no path.
  void configure(const SequencerRegisters& sequencer, const GraphicsRegisters& graphics);
  void set_map_mask(unsigned planes) {
    map_mask_ = static_cast<std::uint8_t>(planes & 0x0F);
    map_mask32_ = expand_planes(map_mask_);
    update_write_terms();
  }
  void set_bit_mask(std::uint8_t mask) {
    bit_mask32_ = mask * 0x01010101u;
    update_write_terms();
  }
  void set_read_map(unsigned plane) { read_shift_ = static_cast<int>(plane & 3) * 8; }

  // The display's side.
  void set_scan_due(Picoseconds t) { scan_due_ps_ = t; }
  // The four planes' bytes at `offset`, plane p in byte p.
  std::uint32_t cell(std::uint16_t offset) const { return cells_[offset]; }
  // A plane number is taken as the read map select takes it, by its low two bits.
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return static_cast<std::uint8_t>(cells_[offset] >> (8 * (plane & 3)));
  }
  // Stores without any register taking part (the BIOS, tests).
  void set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value);
  void fill(std::uint32_t cell);

 private:
  // Each write mode and each read mode gets a path of its own.
  enum class WritePath : std::uint8_t { kPlanarMode0, kChained, kUnmapped };
  enum class ReadPath : std::uint8_t { kPlanarMode0, kChained, kUnmapped };

  // The paths not taken inline.
  void write_other(std::uint16_t offset, std::uint8_t value);
  std::uint8_t read_other(std::uint16_t offset);
  void write_chained(std::uint16_t offset, std::uint8_t value);
  std::uint8_t read_chained(std::uint16_t offset);
  void load_latches(std::uint32_t cell) {
    latch_ = cell;
    write_latch_ = latch_ & ~bit_mask32_ & map_mask32_;
  }
  void update_write_terms() {
    write_keep_ = ~map_mask32_ & 0xFFFFFFFFu;
    write_data_ = bit_mask32_ & map_mask32_;
    write_latch_ = latch_ & ~bit_mask32_ & map_mask32_;
  }

  static VideoMemory* current_;

  const VirtualClock& clock_;
  Display& display_;
  // Owned; a plain array so that this header needs no container.
  std::uint32_t* cells_;
  Picoseconds scan_due_ps_ = kNever;
  WritePath write_path_ = WritePath::kUnmapped;
  ReadPath read_path_ = ReadPath::kUnmapped;
  std::uint32_t latch_ = 0;
  std::uint32_t map_mask32_ = 0xFFFFFFFF;
  std::uint32_t bit_mask32_ = 0xFFFFFFFF;
  std::uint8_t map_mask_ = 0x0F;
  int read_shift_ = 0;
  // 64-bit so that the stores into video memory cannot alias them.
  std::uint64_t write_keep_ = 0;
  std::uint64_t write_data_ = 0xFFFFFFFF;
  std::uint64_t write_latch_ = 0;
};

}  // namespace pc
