// The colours a picture of more than 256 colours is shown in: each colour's
// top 3 bits of red and green and 2 of blue, spread over 0 to 255, one
// palette of 256 for every such picture.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// The number of pixel 0x00RRGGBB's colour in reduced_palette().
constexpr std::uint8_t reduced_number(std::uint32_t c) {
  return static_cast<std::uint8_t>((c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 0x03));
}

// The 256 reduced colours, 0x00RRGGBB.
constexpr std::array<std::uint32_t, 256> reduced_palette() {
  std::array<std::uint32_t, 256> colours{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
    colours[i] = r << 16 | g << 8 | b;
  }
  return colours;
}

}  // namespace host
