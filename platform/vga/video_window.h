// The processor's window onto the VGA's video memory: a byte read or written
// at A000h:offset, and nothing else. The library holds it as a DOS program
// holds A000h in ES (platform/pc.h); the registers that decide what a byte
// does are set on the memory behind it (platform/vga/video_memory.h), which
// chooses the window's paths.
//
// Memory is kept as one 32-bit cell per address with plane p in byte p, so a
// write through the map mask, the latches and the bit mask is one masked
// store. The paths taken inline, as drawing loops use them:
// - the pixel store: the byte goes whole into one plane, one byte store
//   through the one store pointer, set only while that is the path;
// - the whole cell: the byte goes whole into all four planes, as a fill or
//   a clear writes, one store of the cell;
// - the folded write: write mode 0 without rotate or function, or write mode
//   1, as cell = (cell AND keep) OR (byte x 01010101h AND data) OR latch term;
// - a read in planar read mode 0: the latches loaded, the selected plane's byte.
// Everything else, and every write while the display has lines to scan first,
// goes out of line. A write never reads the clock: the display says when a
// scan is pending.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

class VideoWindow {
 public:
  VideoWindow(const VideoWindow&) = delete;
  VideoWindow& operator=(const VideoWindow&) = delete;

  // The window of the current machine, which the library's calls reach.
  static VideoWindow& current() { return *current_; }

  void write(std::uint16_t offset, std::uint8_t value) {
    if (std::uint8_t* plane = pixel_store_) {
      plane[std::size_t{offset} * 4] = value;
    } else if (path_ == WritePath::kWholeCell) {
      cells_[offset] = value * 0x01010101u;
    } else if (path_ == WritePath::kFolded) {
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

 protected:
  // kPlaneByte, kWholeCell and kFolded as above; kPlanar, kChained, kOddEven
  // the whole write path with their addressing; kUnmapped reaches nothing;
  // kScanFirst has the display scan the due lines and then takes the path
  // the registers choose.
  enum class WritePath : std::uint8_t {
    kPlaneByte,
    kWholeCell,
    kFolded,
    kPlanar,
    kChained,
    kOddEven,
    kUnmapped,
    kScanFirst,
  };
  enum class ReadPath : std::uint8_t { kPlanarMode0, kPlanar, kChained, kOddEven, kUnmapped };

  VideoWindow() = default;
  ~VideoWindow() = default;

  void write_folded(std::uint16_t offset, std::uint8_t value) {
    // The planes the map mask leaves alone, the processor's byte where it
    // goes through, the latches and the set/reset colour elsewhere.
    std::uint32_t& cell = cells_[offset];
    cell = static_cast<std::uint32_t>((cell & write_keep_) | ((value * 0x01010101u) & write_data_) |
                                      write_latch_);
  }
  void load_latches(std::uint32_t cell) {
    latch_ = cell;
    write_latch_ = ((cell & latch_pass_) | set_pass_) & map_mask32_;
  }

  // What the memory chose; 32-bit values have one byte lane a plane.
  std::uint32_t* cells_ = nullptr;
  // The bytes of the one plane a pixel store reaches while path_ is
  // kPlaneByte, else null.
  std::uint8_t* pixel_store_ = nullptr;
  WritePath path_ = WritePath::kUnmapped;
  ReadPath read_path_ = ReadPath::kUnmapped;
  unsigned read_shift_ = 0;  // 8 x the plane read map select names
  std::uint32_t latch_ = 0;
  // The folded write's terms, kept while it is the path: the map mask's
  // planes; the bits of each plane from the latches and from the set/reset
  // colour; keep, data and latch term, 64-bit so that the stores into video
  // memory cannot alias them.
  std::uint32_t map_mask32_ = 0xFFFFFFFF;
  std::uint32_t latch_pass_ = 0;
  std::uint32_t set_pass_ = 0;
  std::uint64_t write_keep_ = 0;
  std::uint64_t write_data_ = 0xFFFFFFFF;
  std::uint64_t write_latch_ = 0;

 private:
  friend class Machine;
  static void set_current(VideoWindow* window) { current_ = window; }
  // The paths out of line, in platform/vga/video_memory.cpp: every window is
  // a video memory's.
  void write_other(std::uint16_t offset, std::uint8_t value);
  std::uint8_t read_other(std::uint16_t offset);

  static VideoWindow* current_;
};

}  // namespace pc
