/*
 * Turns register settings into a write path, a read path and precomputed masks, so that a memory
 * access has little left to decode. configure() stores the fields, update_passes() derives the
 * masks and a path for each map mask, and set_map_mask() then builds the write terms and picks the
 * path. Accesses not taken inline come to write_other() and read_other(). Both routes share the
 * latches, which a read fills and later writes draw on.
 */
#include "platform/video_memory.h"

#include <algorithm>
#include <bit>

namespace pc {

namespace {

static_assert(VideoMemory::expand_planes(0x0) == 0x00000000u);
// 5 x 00204081h is 00A14285h; the AND leaves 00010001h, and times FFh that is 00FF00FFh.
static_assert(VideoMemory::expand_planes(0x5) == 0x00FF00FFu);
static_assert(VideoMemory::expand_planes(0xA) == 0xFF00FF00u);
static_assert(VideoMemory::expand_planes(0xF) == 0xFFFFFFFFu);
static_assert(std::endian::native == std::endian::little,
              "a plane's bytes are found at byte p of each cell");

// The byte lanes of the even and the odd planes.
constexpr std::uint32_t kEvenPlanes = VideoMemory::expand_planes(0x5);
constexpr std::uint32_t kOddPlanes = VideoMemory::expand_planes(0xA);

// The plane must be 0 to 3, or the shift leaves the cell. Plane 2 of 11223344h set to ABh gives
// 11AB3344h.
std::uint32_t with_plane_byte(std::uint32_t cell, unsigned plane, std::uint8_t value) {
  return (cell & ~(0xFFu << (8 * plane))) | static_cast<std::uint32_t>(value) << (8 * plane);
}

// The AND with 7 turns the left shift into 0 for a count of 0, so the byte comes back unchanged.
// 81h rotated by 1 is 40h OR 80h, C0h.
std::uint8_t rotated_right(std::uint8_t value, unsigned count) {
  return static_cast<std::uint8_t>(value >> count | value << ((8 - count) & 7));
}

std::uint32_t combined(graphics::Function function, std::uint32_t data, std::uint32_t latches) {
  switch (function) {
    case graphics::Function::kAnd:
      return data & latches;
    case graphics::Function::kOr:
      return data | latches;
    case graphics::Function::kXor:
      return data ^ latches;
    case graphics::Function::kReplace:
      break;
  }
  return data;
}

}  // namespace

VideoMemory* VideoMemory::current_ = nullptr;

VideoMemory::VideoMemory(const VirtualClock& clock, Display& display)
    : clock_(clock),
      display_(display),
      cells_(new std::uint32_t[kAddresses]()),
      plane_bytes_(reinterpret_cast<std::uint8_t*>(cells_)) {
  // This also fills the table of paths, whose zero entries would otherwise mean kPlaneByte.
  update_passes();  // unmapped until the registers are configured
}

VideoMemory::~VideoMemory() {
  // A memory that is no longer the current one must not clear its successor's pointer.
  if (current_ == this) current_ = nullptr;
  delete[] cells_;
}

void VideoMemory::configure(const SequencerRegisters& sequencer,
                            const GraphicsRegisters& graphics) {
  // Only the planar branch below may set this again; a value left from an earlier mode would fold
  // chained or odd/even writes.
  folds_ = false;
  register_path_ = WritePath::kPlanar;
  write_mode_ = static_cast<std::uint8_t>(graphics.get<graphics::WriteMode>());
  read_mode_ = static_cast<std::uint8_t>(graphics.get<graphics::ReadMode>());
  rotate_count_ = static_cast<std::uint8_t>(graphics.get<graphics::RotateCount>());
  function_ = graphics.function();
  set_reset32_ = expand_planes(graphics.get<graphics::SetReset>());
  enable_set_reset32_ = expand_planes(graphics.get<graphics::EnableSetReset>());
  colour_compare32_ = expand_planes(graphics.get<graphics::ColorCompare>());
  colour_dont_care32_ = expand_planes(graphics.get<graphics::ColorDontCare>());
  set_read_map(graphics.get<graphics::ReadMapSelect>());

  const graphics::MemoryWindow window = graphics.memory_window();
  if (window != graphics::MemoryWindow::kA0000_128K &&
      window != graphics::MemoryWindow::kA0000_64K) {
    register_path_ = WritePath::kUnmapped;
    read_path_ = ReadPath::kUnmapped;
  } else if (sequencer.get<sequencer::Chain4>()) {
    register_path_ = WritePath::kChained;
    read_path_ = ReadPath::kChained;
  } else {
    if (!sequencer.get<sequencer::OddEvenDisable>()) {
      register_path_ = WritePath::kOddEven;
    } else {
      // kPlanar, or a folded path that the map mask chooses.
      folds_ = write_mode_ == 1 || (write_mode_ == 0 && rotate_count_ == 0 &&
                                    function_ == graphics::Function::kReplace);
    }
    // Reads follow the graphics controller's odd/even bit and writes the sequencer's, so the two
    // can be addressed differently.
    if (graphics.get<graphics::HostOddEven>()) {
      read_path_ = ReadPath::kOddEven;
    } else {
      read_path_ = read_mode_ == 0 ? ReadPath::kPlanarMode0 : ReadPath::kPlanar;
    }
  }
  bit_mask_ = static_cast<std::uint8_t>(graphics.get<graphics::BitMask>());
  bit_mask32_ = bit_mask_ * 0x01010101u;
  // Must come before set_map_mask(), which reads the pass masks and the path table.
  update_passes();
  set_map_mask(sequencer.get<sequencer::MapMask>());
}

void VideoMemory::update_passes() {
  // Write mode 1 is write mode 0 with every bit masked: the latches, whole.
  const std::uint32_t through = write_mode_ == 1 ? 0u : bit_mask32_;
  // Bit mask 0Fh with set/reset enabled and set for plane 0 gives data 0F0F0F00h, set 0000000Fh
  // and latches F0F0F0F0h.
  data_pass_ = through & ~enable_set_reset32_;
  set_pass_ = through & enable_set_reset32_ & set_reset32_;
  latch_pass_ = ~through;
  for (unsigned mask = 0; mask < 16; ++mask) {
    // One plane, which takes the byte whole: a byte store.
    const std::uint32_t planes = expand_planes(mask);
    // A power of two shares no bit with the number below it: 4 AND 3 is 0, but 6 AND 5 is 4.
    const bool one_plane = mask != 0 && (mask & (mask - 1)) == 0;
    const bool byte = one_plane && (data_pass_ & planes) == planes;
    // Every plane, which takes the byte whole: one store of the cell.
    const bool cell = mask == 0x0F && data_pass_ == 0xFFFFFFFFu;
    // Map mask 0 stays kFolded, where keep is all ones and the other terms are 0, so the cell is
    // rewritten unchanged.
    mask_paths_[mask] = !folds_ ? register_path_
                        : byte  ? WritePath::kPlaneByte
                        : cell  ? WritePath::kWholeCell
                                : WritePath::kFolded;
  }
}

// The map mask takes no part here; the callers apply it through store().
std::uint32_t VideoMemory::write_result(std::uint8_t value) const {
  std::uint32_t data = 0;
  std::uint32_t mask = bit_mask32_;
  switch (write_mode_) {
    case 1:
      return latch_;
    case 2:
      data = expand_planes(value & 0x0Fu);
      break;
    case 3:
      data = set_reset32_;
      // Byte F0h rotated by 4 is 0Fh; with bit mask 3Ch that leaves 0Ch in each lane.
      mask = (rotated_right(value, rotate_count_) & bit_mask_) * 0x01010101u;
      break;
    default:
      data = (rotated_right(value, rotate_count_) * 0x01010101u & ~enable_set_reset32_) |
             (set_reset32_ & enable_set_reset32_);
      break;
  }
  data = combined(function_, data, latch_);
  // The function has already been applied, so bits outside the mask are the plain latches, not a
  // combined value.
  return (data & mask) | (latch_ & ~mask);
}

std::uint8_t VideoMemory::read_result(unsigned plane) const {
  if (read_mode_ == 0) return static_cast<std::uint8_t>(latch_ >> (8 * plane));
  // A bit differs where a plane that counts does not hold its compare bit.
  std::uint32_t differ = (latch_ ^ colour_compare32_) & colour_dont_care32_;
  // The two shifts gather the differences of all four lanes in the low byte. If no plane counts,
  // nothing differs and the result is FFh.
  differ |= differ >> 16;
  differ |= differ >> 8;
  return static_cast<std::uint8_t>(~differ);
}

void VideoMemory::write_other(std::uint16_t offset, std::uint8_t value) {
  // Without the flag, since a path that still carried it would match no case in write_through()
  // and the byte would be lost.
  const WritePath path = chosen_path();
  // The display scans the lines whose time has passed and sets the next time
  // with set_scan_due(), which takes the flag off.
  if (scan_flag_ != 0) display_.scan_due_lines();
  write_through(path, offset, value);
}

void VideoMemory::write_through(WritePath path, std::uint16_t offset, std::uint8_t value) {
  switch (path) {
    // This case and the next two are reached only when a scan was pending; otherwise write()
    // handles them inline.
    case WritePath::kPlaneByte:
      write_plane_byte(offset, value);
      return;
    case WritePath::kWholeCell:  // the folded write with nothing of the cell kept
    case WritePath::kFolded:
      write_folded(offset, value);
      return;
    case WritePath::kPlanar:
      store(offset, map_mask32_, write_result(value));
      return;
    case WritePath::kChained:
      // Offset 1236h reaches cell 1234h and plane 2, lane 00FF0000h, and stores nothing if the map
      // mask excludes that plane.
      store(offset & 0xFFFCu, map_mask32_ & (0xFFu << (8 * (offset & 3))), write_result(value));
      return;
    case WritePath::kOddEven:
      store(offset & 0xFFFEu, map_mask32_ & ((offset & 1) ? kOddPlanes : kEvenPlanes),
            write_result(value));
      return;
    case WritePath::kUnmapped:
      return;
  }
}

std::uint8_t VideoMemory::read_other(std::uint16_t offset) {
  switch (read_path_) {
    case ReadPath::kPlanar:
      load_latches(cells_[offset]);
      // This path is chosen only outside read mode 0, so the plane passed here has no effect.
      return read_result(read_plane_);
    case ReadPath::kChained:
      // All four planes enter the latches, though in read mode 0 only one is returned.
      load_latches(cells_[offset & 0xFFFCu]);
      return read_result(offset & 3u);
    case ReadPath::kOddEven:
      load_latches(cells_[offset & 0xFFFEu]);
      // With read map 3, an even offset gives plane 2 and an odd one plane 3.
      return read_result((read_plane_ & 2u) | (offset & 1u));
    case ReadPath::kPlanarMode0:  // taken inline
    case ReadPath::kUnmapped:
      break;
  }
  return 0xFF;
}

// Runs no pending scan and leaves the latches as they are.
void VideoMemory::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  cells_[offset] = with_plane_byte(cells_[offset], static_cast<unsigned>(plane & 3), value);
}

void VideoMemory::fill(std::uint32_t cell) {
  std::fill(cells_, cells_ + kAddresses, cell);
}

}  // namespace pc
