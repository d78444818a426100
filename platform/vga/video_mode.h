// What a mode set loads into the adapter, as the BIOS keeps it for each of its
// modes (platform/bios/video_modes.h): every register of the sequencer, the
// graphics controller and the CRT controller, the attribute controller's 16
// palette registers and its registers 10h to 14h, the miscellaneous output,
// the DAC's 256 colours (6 bits a component), and the cell that clearing video
// memory leaves at every address.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct DacColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const DacColour&) const = default;
};

using DacTable = std::array<DacColour, 256>;
using AttributePalette = std::array<std::uint8_t, 16>;

struct VideoMode {
  std::uint8_t number = 0;  // as the BIOS numbers it
  std::array<std::uint8_t, 5> sequencer{};
  std::array<std::uint8_t, 9> graphics{};
  std::array<std::uint8_t, 25> crtc{};
  const AttributePalette* palette = nullptr;
  // Mode control, overscan colour, colour plane enable, horizontal pel
  // panning, colour select.
  std::array<std::uint8_t, 5> attribute_controls{};
  std::uint8_t misc_output = 0;
  const DacTable* colours = nullptr;
  // Plane p in byte p, as video memory keeps a cell.
  std::uint32_t cleared_cell = 0;
};

}  // namespace pc
