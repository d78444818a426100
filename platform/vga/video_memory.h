// The VGA's video memory: four planes of 64 KB behind the sequencer's map
// mask and the graphics controller's write and read paths, with the four
// latches. The processor reaches it through its window
// (platform/vga/video_window.h); the adapter sets the registers here.
//
// A processor byte takes the graphics controller's write path:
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
// The registers a write and a read depend on are kept here as plain values;
// whenever one of them changes, or whether a scan is pending, the window's
// write path is chosen again in one function (choose_write_path), its read
// path in another (choose_read_path), never at each access. A new map mask
// while the byte goes whole, whatever the mask, takes the mask's path from a
// table of sixteen, as a drawing loop selects its planes at every block.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga/registers.h"
#include "platform/vga/video_window.h"

namespace pc {

class VideoMemory final : public VideoWindow {
 public:
  static constexpr unsigned kAddresses = 65536;

  // Plane mask bits 0 to 3 as the byte lanes of a cell: 0101b gives 00FF00FFh.
  static constexpr std::uint32_t expand_planes(unsigned mask) {
    return ((mask * 0x00204081u) & 0x01010101u) * 0xFFu;
  }

  // Whoever shows the memory: while a scan is pending (set_scan_pending), the
  // next write first asks it to scan the lines whose time has passed, and it
  // says whether a scan is still pending then.
  class Display {
   public:
    virtual void scan_due_lines() = 0;

   protected:
    ~Display() = default;
  };

  explicit VideoMemory(Display& display);
  ~VideoMemory();

  // Takes the sequencer's and graphics controller's registers. The three
  // registers a drawing loop writes all the time have their own calls.
  void configure(const SequencerRegisters& sequencer, const GraphicsRegisters& graphics);
  void set_map_mask(unsigned planes) {
    const unsigned mask = planes & 0x0F;
    write_inputs_.map_mask = static_cast<std::uint8_t>(mask);
    // A drawing loop's plane select, while the byte goes whole whatever the
    // map mask: the path of the mask at once.
    if (bytes_go_whole_) {
      take_path(kWholeBytePaths[mask]);
    } else {
      choose_write_path();
    }
  }
  void set_bit_mask(std::uint8_t mask) {
    write_inputs_.bit_mask = mask;
    choose_write_path();
  }
  void set_read_map(unsigned plane) {
    read_inputs_.plane = static_cast<std::uint8_t>(plane & 3);
    read_shift_ = 8 * read_inputs_.plane;
  }
  // The display's side: whether it has lines to scan before the next write.
  void set_scan_pending(bool pending) {
    scan_pending_ = pending;
    choose_write_path();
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
  friend class VideoWindow;

  // How a write's processor address reaches the planes.
  enum class Addressing : std::uint8_t { kPlanar, kChained, kOddEven, kUnmapped };
  // What a write depends on, as the registers hold it.
  struct WriteInputs {
    Addressing addressing = Addressing::kUnmapped;
    std::uint8_t write_mode = 0;
    std::uint8_t rotate_count = 0;
    graphics::Function function = graphics::Function::kReplace;
    std::uint8_t set_reset = 0;         // planes 0 to 3
    std::uint8_t enable_set_reset = 0;  // planes 0 to 3
    std::uint8_t bit_mask = 0xFF;
    std::uint8_t map_mask = 0x0F;  // planes 0 to 3
  };
  // What a read depends on.
  struct ReadInputs {
    Addressing addressing = Addressing::kUnmapped;
    std::uint8_t read_mode = 0;
    std::uint8_t plane = 0;  // read map select
    std::uint8_t colour_compare = 0;
    std::uint8_t colour_dont_care = 0;
  };

  // The write path and the pixel store, from the write inputs and whether a
  // scan is pending; the folded write's terms when that is the path.
  void choose_write_path() {
    const WriteInputs& in = write_inputs_;
    WritePath path = kWholePaths[static_cast<unsigned>(in.addressing)];
    const bool plain = in.addressing == Addressing::kPlanar && in.write_mode == 0 &&
                       in.rotate_count == 0 && in.function == graphics::Function::kReplace;
    if (plain || (in.addressing == Addressing::kPlanar && in.write_mode == 1)) {
      // The byte goes whole where no bit comes from the latches or set/reset.
      const bool whole =
          in.write_mode == 0 && in.bit_mask == 0xFF && (in.enable_set_reset & in.map_mask) == 0;
      path = whole ? kWholeBytePaths[in.map_mask] : WritePath::kFolded;
    }
    // Whether the byte goes whole whatever the map mask: set_map_mask then
    // takes the mask's path without choosing again.
    bytes_go_whole_ = plain && in.bit_mask == 0xFF && in.enable_set_reset == 0;
    take_path(path);
  }
  // Takes `path` (the scan first while one is pending) with its pixel store
  // or its folded terms.
  void take_path(WritePath path) {
    path_ = scan_pending_ ? WritePath::kScanFirst : path;
    pixel_store_ = path_ == WritePath::kPlaneByte ? reinterpret_cast<std::uint8_t*>(cells_) +
                                                        kLowestPlane[write_inputs_.map_mask]
                                                  : nullptr;
    if (path == WritePath::kFolded) fold_terms();
  }
  // The folded write's terms, which only the folded path uses.
  void fold_terms();
  void choose_read_path();
  // The whole write path of each addressing.
  static constexpr WritePath kWholePaths[4] = {WritePath::kPlanar, WritePath::kChained,
                                               WritePath::kOddEven, WritePath::kUnmapped};
  // The lowest plane of each map mask (0 for none).
  static constexpr std::uint8_t kLowestPlane[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
  // The path of a byte that goes whole, by map mask: into one plane a byte
  // store, into all four one store of the cell, else folded.
  static constexpr std::array<WritePath, 16> kWholeBytePaths = [] {
    std::array<WritePath, 16> paths{};
    for (unsigned mask = 0; mask < 16; ++mask) {
      const bool one_plane = mask != 0 && (mask & (mask - 1)) == 0;
      paths[mask] = one_plane      ? WritePath::kPlaneByte
                    : mask == 0x0F ? WritePath::kWholeCell
                                   : WritePath::kFolded;
    }
    return paths;
  }();

  // The paths out of line.
  void write_other(std::uint16_t offset, std::uint8_t value);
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

  Display& display_;
  WriteInputs write_inputs_;
  ReadInputs read_inputs_;
  bool scan_pending_ = false;
  bool bytes_go_whole_ = false;
};

}  // namespace pc
