// Scanned frames made by hand: a frame's colour indices, line widths and
// palettes, scanned into one of two alternating frames as the VGA would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vga/scanned_frame.h"

namespace test_support {

// A frame's content: the indices of its 400 lines, a width and a palette number each, and
// the palettes.
struct Scene {
  std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(400 * 320, 0);
  std::vector<int> widths = std::vector<int>(400, 320);
  std::vector<int> palette_of_line = std::vector<int>(400, 0);
  std::vector<pc::RgbPalette> palettes = std::vector<pc::RgbPalette>(1);

  Scene() {
    for (std::uint32_t i = 0; i < 256; ++i) palettes[0][i] = i * 0x010203u;
    for (int line = 0; line < 400; ++line)
      for (int x = 0; x < 320; ++x)
        indices[static_cast<std::size_t>(line) * 320 + x] = static_cast<std::uint8_t>(x + line / 2);
  }
  // Row y of the 200-row picture is scanned as lines 2y and 2y + 1.
  void set_row(int y, const std::function<void(std::uint8_t* row)>& change) {
    for (int line : {2 * y, 2 * y + 1}) change(&indices[static_cast<std::size_t>(line) * 320]);
  }
};

class ScannedFrames {
 public:
  // Scans `scene` as the next frame, into the older of the two frames.
  const pc::ScannedFrame& scan(const Scene& scene) {
    pc::ScannedFrame& frame = *frames_[number_ % 2];
    frame.begin(number_++, true);
    std::vector<std::uint16_t> numbers;
    for (const pc::RgbPalette& p : scene.palettes) numbers.push_back(frame.add_palette(p));
    for (int line = 0; line < 400; ++line) {
      std::copy_n(&scene.indices[static_cast<std::size_t>(line) * 320], 320,
                  frame.indices_of(line));
      frame.set_line(line, {static_cast<std::uint16_t>(line),
                            numbers[static_cast<std::size_t>(scene.palette_of_line[line])],
                            static_cast<std::uint16_t>(scene.widths[line]), 0});
    }
    return frame;
  }

 private:
  pc::SharedPicture shared_;
  std::unique_ptr<pc::ScannedFrame> frames_[2] = {std::make_unique<pc::ScannedFrame>(shared_),
                                                  std::make_unique<pc::ScannedFrame>(shared_)};
  std::uint64_t number_ = 0;
};

}  // namespace test_support
