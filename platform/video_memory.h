// The VGA's video memory as the processor reaches it in the 64 KB window at
// A000h: four planes behind the sequencer's map mask and the graphics
// controller's write and read paths, with the four latches.
//
// Memory is kept as one 32-bit cell per address with plane p in byte p, so a
// write through the map mask, the latches and the bit mask is one masked
// store. A processor byte takes the graphics controller's write path:
// - write mode 0: the byte rotated right by the rotate count; the planes that
//   enable set/reset names take their set/reset bit instead, as 00h or FFh;
// - write mode 1: the latches, whole (rotate, set/reset, function and bit mask
//   take no part), which is how a program copies video memory four planes at
//   a time: read a byte to load the latches, write it elsewhere;
// - write mode 2: bit p of the byte, as 00h or FFh, for plane p;
// - write mode 3: the set/reset colour, through the rotated byte AND the bit
//   mask as the bit mask;
// then (modes 0, 2, 3) the function (replace, AND, OR, XOR with the latches)
// and the bit mask, which takes its clear bits from the latches; the map mask
// chooses the planes stored. A read loads the latches from all four planes
// and gives, in read mode 0, the plane that the read map select names, in
// read mode 1 the colour compare: bit i is set where every plane that colour
// don't care keeps has bit i equal to its colour compare bit.
//
// How processor addresses reach the planes, chosen from the registers:
// - planar: address A is offset A of every plane;
// - chained (chain-4, mode 13h): A reaches plane A AND 3 at offset A AND FFFCh;
// - odd/even: A reaches plane 0 or 2 (A even) or plane 1 or 3 (A odd) at
//   offset A AND FFFEh; a read gives plane (read map select AND 2) + (A AND 1);
// - unmapped: the memory map select puts the planes elsewhere, so writes reach
//   nothing and reads give FFh.
//
// The path a write or a read takes is chosen when a register changes, never
// at each access. The common writes (write mode 0 without rotate or function,
// write mode 1) fold into three terms, computed when a register or the
// latches change, and stay inline; a byte that goes whole into one plane, as
// a drawing loop writes pixels, is one byte store. A write does not look at
// the clock: the display says when lines are due to be scanned (Display), so
// a video memory byte costs a few instructions.
//
// This header is part of the library's door: it includes nothing beyond the
// clock and the register fields.
#pragma once

#include <cstddef>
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
  // before a write at or after the time set with set_scan_due(). The display
  // tells the memory when that time has come (scan_time_reached(), from its
  // own event), so that a write never reads the clock: until then the path
  // needs no scan, from then on the first write takes the scan first.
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
    // A pending scan takes every write out of line.
    if (std::uint8_t* plane = plane_byte_path_) {
      plane[std::size_t{offset} * 4] = value;
    } else if (std::uint32_t* cells = whole_cell_path_) {
      cells[offset] = value * 0x01010101u;
    } else if (write_path_ == WritePath::kFolded) {
      write_folded(offset, value);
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
    bit_mask_ = mask;
    bit_mask32_ = mask * 0x01010101u;
    update_passes();
    update_write_terms();
  }
  void set_read_map(unsigned plane) {
    read_plane_ = static_cast<std::uint8_t>(plane & 3);
    read_shift_ = 8 * read_plane_;
  }

  // The display's side.
  void set_scan_due(Picoseconds t) {
    scan_flag_ = clock_.now() >= t ? kScanFirst : 0;
    set_write_path(chosen_path());
  }
  void scan_time_reached() {
    scan_flag_ = kScanFirst;
    set_write_path(chosen_path());
  }
  // The four planes' bytes at `offset`, plane p in byte p.
  std::uint32_t cell(std::uint16_t offset) const { return cells_[offset]; }
  // All kAddresses cells, which the display's scan copies a line at a time.
  const std::uint32_t* cells() const { return cells_; }
  // A plane number is taken as the read map select takes it, by its low two bits.
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return static_cast<std::uint8_t>(cells_[offset] >> (8 * (plane & 3)));
  }
  // The four latches, latch p in byte p.
  std::uint32_t latches() const { return latch_; }
  // Stores without any register taking part (the BIOS, tests).
  void set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value);
  void fill(std::uint32_t cell);

 private:
  // kFolded is write mode 0 without rotate or function, or write mode 1, as
  // three terms; kPlaneByte the folded path where the byte goes whole to one
  // plane (the map mask names one, the bit mask is FFh, set/reset is off for
  // it), as a drawing loop writes pixels; kWholeCell the folded path where it
  // goes whole to all four (the map mask is 0Fh), as a loop fills or clears;
  // kPlanar the whole write path.
  enum class WritePath : std::uint8_t {
    kPlaneByte,
    kWholeCell,
    kFolded,
    kPlanar,
    kChained,
    kOddEven,
    kUnmapped
  };
  // Added to the path while the display has lines to scan.
  static constexpr std::uint8_t kScanFirst = 0x80;
  // The lowest plane of each map mask (0 for none).
  static constexpr std::uint8_t kLowestPlane[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

  WritePath chosen_path() const {
    return static_cast<WritePath>(static_cast<std::uint8_t>(write_path_) & ~kScanFirst);
  }
  WritePath with_scan_flag(WritePath path) const {
    return static_cast<WritePath>(static_cast<std::uint8_t>(path) | scan_flag_);
  }
  // The path with the scan flag, and the plane bytes while the path is the byte store itself.
  void set_write_path(WritePath path) {
    write_path_ = with_scan_flag(path);
    plane_byte_path_ = write_path_ == WritePath::kPlaneByte ? plane_bytes_ : nullptr;
    whole_cell_path_ = write_path_ == WritePath::kWholeCell ? cells_ : nullptr;
  }
  enum class ReadPath : std::uint8_t { kPlanarMode0, kPlanar, kChained, kOddEven, kUnmapped };

  void write_plane_byte(std::uint16_t offset, std::uint8_t value) {
    plane_bytes_[std::size_t{offset} * 4] = value;
  }
  void write_folded(std::uint16_t offset, std::uint8_t value) {
    // The planes the map mask leaves alone, the processor's byte where it
    // goes through, the latches and the set/reset colour elsewhere.
    std::uint32_t& cell = cells_[offset];
    cell = static_cast<std::uint32_t>((cell & write_keep_) | ((value * 0x01010101u) & write_data_) |
                                      write_latch_);
  }
  // The paths not taken inline.
  void write_other(std::uint16_t offset, std::uint8_t value);
  void write_through(WritePath path, std::uint16_t offset, std::uint8_t value);
  std::uint8_t read_other(std::uint16_t offset);
  // The four planes' bytes that the write path makes of a processor byte.
  std::uint32_t write_result(std::uint8_t value) const;
  // What a read gives once the latches hold the cell: plane `plane` in read
  // mode 0, the colour compare in read mode 1.
  std::uint8_t read_result(unsigned plane) const;
  // Stores `value` into the planes of `planes` (byte lanes) of one cell.
  void store(std::uint32_t offset, std::uint32_t planes, std::uint32_t value) {
    std::uint32_t& cell = cells_[offset];
    cell = (cell & ~planes) | (value & planes);
  }
  void load_latches(std::uint32_t cell) {
    latch_ = cell;
    write_latch_ = ((cell & latch_pass_) | set_pass_) & map_mask32_;
  }
  // The terms of the map mask's planes, and the path for the map mask.
  void update_write_terms() {
    write_keep_ = ~map_mask32_;
    write_data_ = data_pass_ & map_mask32_;
    write_latch_ = ((latch_ & latch_pass_) | set_pass_) & map_mask32_;
    plane_bytes_ = reinterpret_cast<std::uint8_t*>(cells_) + kLowestPlane[map_mask_];
    set_write_path(mask_paths_[map_mask_]);
  }
  // What of the byte, the set/reset colour and the latches each plane takes
  // in a folded write, from the bit mask and the graphics controller, and the
  // path for each map mask.
  void update_passes();

  static VideoMemory* current_;

  const VirtualClock& clock_;
  Display& display_;
  // Owned; a plain array so that this header needs no container.
  std::uint32_t* cells_;
  // The bytes of one plane, every fourth byte of the cells from the plane's
  // own: plane p is byte p of each cell in memory (a little-endian host).
  std::uint8_t* plane_bytes_;
  // The path a write takes, with kScanFirst added while a scan is pending.
  WritePath write_path_ = WritePath::kUnmapped;
  // plane_bytes_ while write_path_ is kPlaneByte, cells_ while it is kWholeCell, else
  // null: the one test of a pixel store and of a fill.
  std::uint8_t* plane_byte_path_ = nullptr;
  std::uint32_t* whole_cell_path_ = nullptr;
  std::uint8_t scan_flag_ = 0;
  ReadPath read_path_ = ReadPath::kUnmapped;

  // The registers, as the paths use them; 32-bit values have one byte lane a plane.
  std::uint32_t latch_ = 0;
  std::uint32_t map_mask32_ = 0xFFFFFFFF;
  std::uint32_t bit_mask32_ = 0xFFFFFFFF;
  std::uint32_t set_reset32_ = 0;
  std::uint32_t enable_set_reset32_ = 0;
  std::uint32_t colour_compare32_ = 0;
  std::uint32_t colour_dont_care32_ = 0;
  std::uint8_t map_mask_ = 0x0F;
  std::uint8_t bit_mask_ = 0xFF;
  std::uint8_t read_plane_ = 0;
  unsigned read_shift_ = 0;  // 8 x read_plane_
  std::uint8_t write_mode_ = 0;
  std::uint8_t read_mode_ = 0;
  std::uint8_t rotate_count_ = 0;
  graphics::Function function_ = graphics::Function::kReplace;
  // In a folded write, the bits of each plane from the byte, from the
  // set/reset colour and from the latches.
  std::uint32_t data_pass_ = 0xFFFFFFFF;
  std::uint32_t set_pass_ = 0;
  std::uint32_t latch_pass_ = 0;
  // The path the registers choose; when it is a folded one, kFolded or
  // kPlaneByte by the map mask: the path for each map mask.
  WritePath register_path_ = WritePath::kUnmapped;
  bool folds_ = false;
  WritePath mask_paths_[16] = {};

  // The folded write: cell = (cell AND keep) OR (byte x 01010101h AND data) OR
  // latch term, where latch term = ((latches AND latch pass) OR set pass) AND
  // the map mask.
  // 64-bit so that the stores into video memory cannot alias them.
  std::uint64_t write_keep_ = 0;
  std::uint64_t write_data_ = 0xFFFFFFFF;
  std::uint64_t write_latch_ = 0;
};

}  // namespace pc
