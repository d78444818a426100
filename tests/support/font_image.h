// A font as its file describes it (height, 95 widths, 95 glyphs), and the
// moves between that and a library `font` object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/FONT.h"

namespace test_support {

constexpr int kFontChars = 95;

struct FontImage {
  std::uint8_t height = 0;
  std::array<std::uint8_t, kFontChars> widths{};
  std::array<std::vector<std::uint8_t>, kFontChars> glyphs;

  std::size_t size(int k) const { return std::size_t{widths[k]} * height; }
  bool operator==(const FontImage&) const = default;
};

// Gives the font the tables of `image`, allocated as load allocates them.
void install(font& Font, const FontImage& image);
// The tables of a loaded font.
FontImage image_of(const font& Font);

}  // namespace test_support
