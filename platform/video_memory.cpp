#include "platform/video_memory.h"

#include <algorithm>

namespace pc {

namespace {

static_assert(VideoMemory::expand_planes(0x0) == 0x00000000u);
static_assert(VideoMemory::expand_planes(0x5) == 0x00FF00FFu);
static_assert(VideoMemory::expand_planes(0xA) == 0xFF00FF00u);
static_assert(VideoMemory::expand_planes(0xF) == 0xFFFFFFFFu);

std::uint32_t with_plane_byte(std::uint32_t cell, unsigned plane, std::uint8_t value) {
  return (cell & ~(0xFFu << (8 * plane))) | static_cast<std::uint32_t>(value) << (8 * plane);
}

}  // namespace

VideoMemory* VideoMemory::current_ = nullptr;

VideoMemory::VideoMemory(const VirtualClock& clock, Display& display)
    : clock_(clock), display_(display), cells_(new std::uint32_t[kAddresses]()) {}

VideoMemory::~VideoMemory() {
  if (current_ == this) current_ = nullptr;
  delete[] cells_;
}

void VideoMemory::configure(const SequencerRegisters& sequencer,
                            const GraphicsRegisters& graphics) {
  set_read_map(graphics.get<graphics::ReadMapSelect>());
  const graphics::MemoryWindow window = graphics.memory_window();
  if (window != graphics::MemoryWindow::kA0000_128K &&
      window != graphics::MemoryWindow::kA0000_64K) {
    write_path_ = WritePath::kUnmapped;
    read_path_ = ReadPath::kUnmapped;
  } else if (sequencer.get<sequencer::Chain4>()) {
    write_path_ = WritePath::kChained;
    read_path_ = ReadPath::kChained;
  } else {
    // Write modes 1 to 3 and read mode 1 choose their paths here.
    write_path_ = WritePath::kPlanarMode0;
    read_path_ = ReadPath::kPlanarMode0;
  }
  bit_mask32_ = graphics.get<graphics::BitMask>() * 0x01010101u;
  set_map_mask(sequencer.get<sequencer::MapMask>());
}

void VideoMemory::write_other(std::uint16_t offset, std::uint8_t value) {
  switch (write_path_) {
    case WritePath::kChained:
      write_chained(offset, value);
      return;
    case WritePath::kPlanarMode0:  // taken inline
    case WritePath::kUnmapped:
      return;
  }
}

std::uint8_t VideoMemory::read_other(std::uint16_t offset) {
  switch (read_path_) {
    case ReadPath::kChained:
      return read_chained(offset);
    case ReadPath::kPlanarMode0:  // taken inline
    case ReadPath::kUnmapped:
      break;
  }
  return 0xFF;
}

void VideoMemory::write_chained(std::uint16_t offset, std::uint8_t value) {
  const unsigned plane = offset & 3;
  if (!(map_mask_ & (1u << plane))) return;
  std::uint32_t& cell = cells_[offset & 0xFFFC];
  cell = with_plane_byte(cell, plane, value);
}

std::uint8_t VideoMemory::read_chained(std::uint16_t offset) {
  load_latches(cells_[offset & 0xFFFC]);
  return static_cast<std::uint8_t>(latch_ >> (8 * (offset & 3)));
}

void VideoMemory::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  cells_[offset] = with_plane_byte(cells_[offset], static_cast<unsigned>(plane & 3), value);
}

void VideoMemory::fill(std::uint32_t cell) {
  std::fill(cells_, cells_ + kAddresses, cell);
}

}  // namespace pc
