#include "platform/scanned_frame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pc {

ScannedFrame::ScannedFrame(SharedPicture& shared)
    : indices_(static_cast<std::size_t>(kLines) * kIndicesPerLine, 0), shared_(shared) {
  palettes_.reserve(kLines);
}

ScannedFrame::~ScannedFrame() = default;

void ScannedFrame::begin(std::uint64_t number, bool kept) {
  // A kept frame's scan sets every line; an unkept one has none to clear.
  number_ = number;
  kept_ = kept;
  palette_count_ = 0;
  if (shared_.frame == this) shared_.frame = nullptr;
}

std::uint16_t ScannedFrame::add_palette(const RgbPalette& colours) {
  // More than one a line would be a fault of the scan; the last one takes its place.
  if (palette_count_ == static_cast<std::size_t>(kLines)) palette_count_ = kLines - 1;
  if (palette_count_ == palettes_.size()) {
    palettes_.push_back(colours);
  } else {
    palettes_[palette_count_] = colours;
  }
  return static_cast<std::uint16_t>(palette_count_++);
}

const Picture& ScannedFrame::rgb() const {
  if (!kept_) {
    throw std::logic_error("the picture of frame " + std::to_string(number_) +
                           " was not kept: the front end said nobody would look at it");
  }
  if (shared_.frame != this) {
    convert();
    shared_.frame = this;
    ++conversions_;
  }
  return shared_.picture;
}

void ScannedFrame::convert() const {
  std::uint32_t* out = shared_.picture.pixels.data();
  for (int y = 0; y < kLines; ++y, out += Picture::kWidth) {
    const Line& shown = lines_[static_cast<std::size_t>(y)];
    // A line scanned twice, as every row of the 200-line picture is, is converted once.
    if (y > 0 && shown == lines_[static_cast<std::size_t>(y) - 1]) {
      std::memcpy(out, out - Picture::kWidth, sizeof(std::uint32_t) * Picture::kWidth);
      continue;
    }
    // Kept inside the line's indices, whatever the line says.
    const int first = std::min<int>(shown.first, kIndicesPerLine - Picture::kWidth);
    const int width = std::min<int>(shown.width, Picture::kWidth);
    if (width > 0 && shown.indices < kLines) {
      const std::uint32_t* colours = palettes_[shown.palette].data();
      const std::uint8_t* indices =
          &indices_[static_cast<std::size_t>(shown.indices) * kIndicesPerLine + first];
      for (int x = 0; x < width; ++x) out[x] = colours[indices[x]];
    }
    std::fill(out + width, out + Picture::kWidth, 0u);
  }
}

}  // namespace pc
