#include "platform/vga/scanned_frame.h"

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
  check_kept();
  if (shared_.frame != this) {
    convert();
    shared_.frame = this;
    ++conversions_;
  }
  return *shared_.picture;
}

void ScannedFrame::check_kept() const {
  if (!kept_) {
    throw std::logic_error("the picture of frame " + std::to_string(number_) +
                           " was not kept: the front end said nobody would look at it");
  }
}

ScannedFrame::LineView ScannedFrame::line_view(int line) const {
  check_kept();
  const Line& shown = lines_[static_cast<std::size_t>(std::clamp(line, 0, kLines - 1))];
  // Kept inside the line's indices and the palettes in use, whatever the line says.
  const int first = std::min<int>(shown.first, kIndicesPerLine - Picture::kWidth);
  const int width = std::min<int>(shown.width, Picture::kWidth);
  if (width <= 0 || shown.indices >= kLines || shown.palette >= palette_count_) return {};
  return {&indices_[static_cast<std::size_t>(shown.indices) * kIndicesPerLine + first], width,
          &palettes_[shown.palette]};
}

void ScannedFrame::convert() const {
  if (!shared_.picture) shared_.picture = std::make_unique<Picture>();
  std::uint32_t* out = shared_.picture->pixels.data();
  for (int y = 0; y < kLines; ++y, out += Picture::kWidth) {
    // A line scanned twice, as every row of the 200-line picture is, is converted once.
    if (y > 0 && lines_[static_cast<std::size_t>(y)] == lines_[static_cast<std::size_t>(y) - 1]) {
      std::memcpy(out, out - Picture::kWidth, sizeof(std::uint32_t) * Picture::kWidth);
      continue;
    }
    const LineView view = line_view(y);
    const std::uint32_t* colours = view.width > 0 ? view.colours->data() : nullptr;
    for (int x = 0; x < view.width; ++x) out[x] = colours[view.indices[x]];
    std::fill(out + view.width, out + Picture::kWidth, 0u);
  }
}

}  // namespace pc
