/*
 * Carries out the processor's reads and writes of video memory that need the VGA's full logic, on
 * cells that hold one byte of each plane so that one 32-bit operation treats all four at once.
 * configure() turns the registers into plain inputs and chooses a path from them; write_other()
 * and read_other() then branch on that path alone. Reads fill the latches, which later writes mix
 * into their result, so the order of accesses matters. A pending display scan overrides the write
 * path until the due lines have been scanned.
 */
#include "platform/vga/video_memory.h"

#include <algorithm>
#include <bit>

namespace pc {

namespace {

static_assert(VideoMemory::expand_planes(0x0) == 0x00000000u);
static_assert(VideoMemory::expand_planes(0x5) == 0x00FF00FFu);
static_assert(VideoMemory::expand_planes(0xA) == 0xFF00FF00u);
static_assert(VideoMemory::expand_planes(0xF) == 0xFFFFFFFFu);
static_assert(std::endian::native == std::endian::little,
              "a plane's bytes are found at byte p of each cell");

// The byte lanes of the even and the odd planes.
constexpr std::uint32_t kEvenPlanes = VideoMemory::expand_planes(0x5);
constexpr std::uint32_t kOddPlanes = VideoMemory::expand_planes(0xA);

// Plane 2 replaces bits 16 to 23 and leaves the rest; the plane must be 0 to 3.
std::uint32_t with_plane_byte(std::uint32_t cell, unsigned plane, std::uint8_t value) {
  return (cell & ~(0xFFu << (8 * plane))) | static_cast<std::uint32_t>(value) << (8 * plane);
}

// Bits shifted out on the right return on the left: 81h by 1 gives C0h. The AND with 7 turns the
// left shift for a count of 0 into 0, which leaves the byte as it was.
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

VideoWindow* VideoWindow::current_ = nullptr;

VideoMemory::VideoMemory(Display& display) : display_(display) {
  // The parentheses zero every cell; the destructor frees the array.
  cells_ = new std::uint32_t[kAddresses]();
  choose_write_path();  // unmapped until the registers are configured
  choose_read_path();
}

VideoMemory::~VideoMemory() {
  delete[] cells_;
}

void VideoMemory::configure(const SequencerRegisters& sequencer,
                            const GraphicsRegisters& graphics) {
  Addressing write = Addressing::kPlanar;
  Addressing read = Addressing::kPlanar;
  // The order of these tests is a precedence: a window elsewhere overrides chain-4, and chain-4
  // overrides both odd/even bits.
  const graphics::MemoryWindow window = graphics.memory_window();
  if (window != graphics::MemoryWindow::kA0000_128K &&
      window != graphics::MemoryWindow::kA0000_64K) {
    write = read = Addressing::kUnmapped;
  } else if (sequencer.get<sequencer::Chain4>()) {
    write = read = Addressing::kChained;
  } else {
    // Writes take odd/even from the sequencer, reads from the graphics controller.
    if (!sequencer.get<sequencer::OddEvenDisable>()) write = Addressing::kOddEven;
    if (graphics.get<graphics::HostOddEven>()) read = Addressing::kOddEven;
  }
  // All inputs are replaced from the register files, so a map mask or read map set through its own
  // call survives only if the register file holds it too.
  write_inputs_ = {
      .addressing = write,
      .write_mode = static_cast<std::uint8_t>(graphics.get<graphics::WriteMode>()),
      .rotate_count = static_cast<std::uint8_t>(graphics.get<graphics::RotateCount>()),
      .function = graphics.function(),
      .set_reset = static_cast<std::uint8_t>(graphics.get<graphics::SetReset>()),
      .enable_set_reset = static_cast<std::uint8_t>(graphics.get<graphics::EnableSetReset>()),
      .bit_mask = static_cast<std::uint8_t>(graphics.get<graphics::BitMask>()),
      .map_mask = static_cast<std::uint8_t>(sequencer.get<sequencer::MapMask>()),
  };
  read_inputs_ = {
      .addressing = read,
      .read_mode = static_cast<std::uint8_t>(graphics.get<graphics::ReadMode>()),
      .plane = static_cast<std::uint8_t>(graphics.get<graphics::ReadMapSelect>()),
      .colour_compare = static_cast<std::uint8_t>(graphics.get<graphics::ColorCompare>()),
      .colour_dont_care = static_cast<std::uint8_t>(graphics.get<graphics::ColorDontCare>()),
  };
  choose_write_path();
  choose_read_path();
}

// Splits a write without rotation or function into constant masks. With bit mask F0h, all planes
// mapped and set/reset off, write_data_ is F0F0F0F0h and write_latch_ is the latches AND
// 0F0F0F0Fh. Since write_latch_ contains latch bits, it is valid only for the latches it was made
// from; latch_pass_, set_pass_ and map_mask32_ suffice to make it again.
void VideoMemory::fold_terms() {
  const WriteInputs& in = write_inputs_;
  const std::uint32_t planes = expand_planes(in.map_mask);
  const std::uint32_t enabled = expand_planes(in.enable_set_reset);
  // Write mode 1 is write mode 0 with every bit masked: the latches, whole.
  const std::uint32_t through = in.write_mode == 1 ? 0u : in.bit_mask * 0x01010101u;
  set_pass_ = through & enabled & expand_planes(in.set_reset);
  latch_pass_ = ~through;
  map_mask32_ = planes;
  write_keep_ = ~planes;
  write_data_ = through & ~enabled & planes;
  write_latch_ = ((latch_ & latch_pass_) | set_pass_) & planes;
}

void VideoMemory::choose_read_path() {
  const ReadInputs& in = read_inputs_;
  // Indexed by Addressing, so the order must match that enumeration.
  static constexpr ReadPath kPaths[4] = {ReadPath::kPlanar, ReadPath::kChained, ReadPath::kOddEven,
                                         ReadPath::kUnmapped};
  read_path_ = in.addressing == Addressing::kPlanar && in.read_mode == 0
                   ? ReadPath::kPlanarMode0
                   : kPaths[static_cast<unsigned>(in.addressing)];
  // Plane 2 gives a shift of 16, the position of its byte in a cell.
  read_shift_ = 8 * in.plane;
}

std::uint32_t VideoMemory::write_result(std::uint8_t value) const {
  const WriteInputs& in = write_inputs_;
  const std::uint32_t set_reset = expand_planes(in.set_reset);
  const std::uint32_t enabled = expand_planes(in.enable_set_reset);
  std::uint32_t data = 0;
  std::uint32_t mask = in.bit_mask * 0x01010101u;
  switch (in.write_mode) {
    case 1:
      // Returns early so that neither the function nor the bit mask alters the latches.
      return latch_;
    case 2:
      data = expand_planes(value & 0x0Fu);
      break;
    case 3:
      data = set_reset;
      // The byte narrows the mask instead of supplying data: 3Ch unrotated with bit mask F0h
      // leaves 30h, so only bits 4 and 5 take the set/reset colour.
      mask = (rotated_right(value, in.rotate_count) & in.bit_mask) * 0x01010101u;
      break;
    default:
      data =
          (rotated_right(value, in.rotate_count) * 0x01010101u & ~enabled) | (set_reset & enabled);
      break;
  }
  data = combined(in.function, data, latch_);
  return (data & mask) | (latch_ & ~mask);
}

// Works from the latches, so the caller must have loaded them from the addressed cell first.
std::uint8_t VideoMemory::read_result(unsigned plane) const {
  if (read_inputs_.read_mode == 0) return static_cast<std::uint8_t>(latch_ >> (8 * plane));
  // A bit differs where a plane that counts does not hold its compare bit.
  std::uint32_t differ = (latch_ ^ expand_planes(read_inputs_.colour_compare)) &
                         expand_planes(read_inputs_.colour_dont_care);
  // Gathers the differences of all four lanes into the low byte; the cast drops the rest. With no
  // plane selected by colour don't care nothing differs, and the result is FFh.
  differ |= differ >> 16;
  differ |= differ >> 8;
  return static_cast<std::uint8_t>(~differ);
}

void VideoWindow::write_other(std::uint16_t offset, std::uint8_t value) {
  // The cast relies on the window being the base of a VideoMemory; it is not checked at run time.
  static_cast<VideoMemory&>(*this).write_other(offset, value);
}

std::uint8_t VideoWindow::read_other(std::uint16_t offset) {
  return static_cast<VideoMemory&>(*this).read_other(offset);
}

void VideoMemory::write_other(std::uint16_t offset, std::uint8_t value) {
  if (path_ == WritePath::kScanFirst) {
    // The display scans the due lines and says with set_scan_pending() that
    // none is pending now, which chooses the registers' path again.
    display_.scan_due_lines();
    // If the display still reports a scan pending, the flag is dropped here; otherwise path_ would
    // stay kScanFirst and the byte would be lost in the switch.
    if (scan_pending_) set_scan_pending(false);
  }
  const std::uint32_t planes = expand_planes(write_inputs_.map_mask);
  switch (path_) {
    case WritePath::kPlaneByte:
      // pixel_store_ already points at the chosen plane's byte in cell 0, so a step of 4 stays in
      // that plane: plane 2 at offset 10 is byte 42 of the array.
      pixel_store_[std::size_t{offset} * 4] = value;
      return;
    case WritePath::kWholeCell:
      cells_[offset] = value * 0x01010101u;
      return;
    case WritePath::kFolded:
      write_folded(offset, value);
      return;
    case WritePath::kPlanar:
      store(offset, planes, write_result(value));
      return;
    case WritePath::kChained:
      // Offset 1236h selects plane 2 of cell 1234h. The map mask still applies, so a plane it
      // leaves out is not written.
      store(offset & 0xFFFCu, planes & (0xFFu << (8 * (offset & 3))), write_result(value));
      return;
    case WritePath::kOddEven:
      // Offset 7 reaches planes 1 and 3 of cell 6, both of them if the map mask allows.
      store(offset & 0xFFFEu, planes & ((offset & 1) ? kOddPlanes : kEvenPlanes),
            write_result(value));
      return;
    case WritePath::kUnmapped:
    case WritePath::kScanFirst:  // not after the scan above
      return;
  }
}

// Each mapped path loads the latches before forming its result, even if the caller ignores the
// byte. An unmapped read leaves them alone.
std::uint8_t VideoMemory::read_other(std::uint16_t offset) {
  switch (read_path_) {
    case ReadPath::kPlanar:
      load_latches(cells_[offset]);
      return read_result(read_inputs_.plane);
    case ReadPath::kChained:
      load_latches(cells_[offset & 0xFFFCu]);
      return read_result(offset & 3u);
    case ReadPath::kOddEven:
      load_latches(cells_[offset & 0xFFFEu]);
      // The address supplies the low plane bit: read map select 3 at offset 4 gives plane 2.
      return read_result((read_inputs_.plane & 2u) | (offset & 1u));
    case ReadPath::kPlanarMode0:  // taken inline
    case ReadPath::kUnmapped:
      break;
  }
  return 0xFF;
}

// Neither scans due lines nor touches the latches; Vga::set_plane_byte() does the scan before
// calling this.
void VideoMemory::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  cells_[offset] = with_plane_byte(cells_[offset], static_cast<unsigned>(plane & 3), value);
}

// The argument is a whole cell, not a byte: 000000FFh sets plane 0 to FFh throughout and clears
// the other three.
void VideoMemory::fill(std::uint32_t cell) {
  std::fill(cells_, cells_ + kAddresses, cell);
}

}  // namespace pc
