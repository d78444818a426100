// One frame as the VGA scanned it, and the RGB picture made from it.
//
// While a frame is scanned the adapter keeps, for each of the 400 displayed
// lines, the colour indices the line showed and which DAC colours they stood
// for at that line; the DAC is copied only for a line after it has changed.
// The RGB picture is made from that only when someone asks for it (rgb()),
// once per frame, so a run that shows, dumps and records nothing converts
// nothing, while mid-frame DAC and start-address changes stay exact. A frame
// that nobody said they would look at is not kept: it has no lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc {

// One frame's picture as the monitor shows it: 400 lines of 320 RGB pixels
// (0x00RRGGBB), each DAC component v turned into 8 bits as (v * 255 + 31) / 63.
struct Picture {
  static constexpr int kWidth = 320;
  static constexpr int kLines = 400;
  static constexpr int kRows = 200;
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kLines, 0);

  // The 320x200 picture: each pixel row is scanned twice, as lines 2y and
  // 2y + 1; its first scan stands for it.
  static constexpr int line_of_row(int y) { return 2 * y; }

  std::uint32_t line_pixel(int x, int line) const { return pixels[line * kWidth + x]; }
  std::uint32_t at(int x, int y) const { return line_pixel(x, line_of_row(y)); }
};

constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

// The 256 DAC colours as RGB pixels.
using RgbPalette = std::array<std::uint32_t, 256>;

class ScannedFrame;

// The RGB picture that the frames of one adapter share, and the frame it was
// made of: only the last frame is looked at, so one picture's memory is enough.
// Its memory is taken when the first picture is made; a run that never asks
// for one never has it.
struct SharedPicture {
  std::unique_ptr<Picture> picture;
  const ScannedFrame* frame = nullptr;
};

class ScannedFrame {
 public:
  static constexpr int kLines = Picture::kLines;
  // A line fetches up to 81 cells of four indices: 80 shown, one more when
  // the line is panned.
  static constexpr int kIndicesPerLine = Picture::kWidth + 4;

  // What one displayed line showed: `width` pixels (0 to 320) from index
  // `first` of the indices of line `indices` (this line's own, or those of an
  // earlier line that showed the same memory), in the colours of palette
  // `palette`; black right of them. A blanked line has width 0.
  struct Line {
    std::uint16_t indices = 0;
    std::uint16_t palette = 0;
    std::uint16_t width = 0;
    std::uint16_t first = 0;
    bool operator==(const Line&) const = default;
  };

  explicit ScannedFrame(SharedPicture& shared);
  ~ScannedFrame();
  ScannedFrame(const ScannedFrame&) = delete;
  ScannedFrame& operator=(const ScannedFrame&) = delete;

  // The scanning side. begin() forgets the previous frame: its palettes and
  // its picture; the scan of a kept frame then sets each of its lines, an
  // unkept frame gets none.
  void begin(std::uint64_t number, bool kept);
  std::uint8_t* indices_of(int line) {
    return &indices_[static_cast<std::size_t>(line) * kIndicesPerLine];
  }
  void set_line(int line, const Line& shown) { lines_[static_cast<std::size_t>(line)] = shown; }
  // Keeps a copy of the DAC's colours, at most one a line; returns the number
  // lines name it by.
  std::uint16_t add_palette(const RgbPalette& colours);

  // The viewing side, valid until the adapter begins the next frame but one.
  std::uint64_t number() const { return number_; }
  bool kept() const { return kept_; }
  // The RGB picture, made on the first call for this frame (or again if
  // another frame's was made since), valid until then; throws
  // std::logic_error for a frame that was not kept.
  const Picture& rgb() const;
  // What displayed line `line` (0 to 399) shows: `width` pixels (0 to 320)
  // with the colour indices from `indices`, in `colours`; black right of
  // them. Always within the frame's indices and palettes, whatever the scan
  // set. For a front end that takes only the lines that changed; throws
  // std::logic_error, as rgb() does, for a frame that was not kept.
  struct LineView {
    const std::uint8_t* indices = nullptr;
    int width = 0;
    const RgbPalette* colours = nullptr;
  };
  LineView line_view(int line) const;
  // How many pictures this object has made.
  std::uint64_t conversions() const { return conversions_; }

 private:
  void convert() const;
  void check_kept() const;

  std::uint64_t number_ = 0;
  bool kept_ = true;
  std::vector<std::uint8_t> indices_;
  std::array<Line, kLines> lines_{};
  // Palettes in use are the first palette_count_. Room for one a line is
  // taken at construction, so that scanning never allocates.
  std::vector<RgbPalette> palettes_;
  std::size_t palette_count_ = 0;
  SharedPicture& shared_;
  mutable std::uint64_t conversions_ = 0;
};

}  // namespace pc
