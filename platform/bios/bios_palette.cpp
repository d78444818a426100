#include "platform/bios/bios_palette.h"

namespace pc {

namespace {

// Entry e of the EGA's 64 colours: bits 2, 1, 0 are red, green, blue at two
// thirds, bits 5, 4, 3 the same at one third.
constexpr DacColour ega_colour(unsigned e) {
  auto component = [e](unsigned bit) {
    return static_cast<std::uint8_t>(42 * (e >> bit & 1) + 21 * (e >> (bit + 3) & 1));
  };
  return {component(2), component(1), component(0)};
}

constexpr AttributePalette kTextAttributes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

constexpr AttributePalette identity_attributes() {
  AttributePalette palette{};
  for (unsigned i = 0; i < 16; ++i) palette[i] = static_cast<std::uint8_t>(i);
  return palette;
}

// The BIOS's 16 grey levels, darkest first.
constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// A ring's component as the hue walks round: of 24 hues, four steps up from
// the ring's floor (level 0) to its top (level 4), eight at the top, four steps
// down, eight at the floor. Red follows it, blue eight hues ahead and green
// eight behind, so the ring runs blue, magenta, red, yellow, green, cyan.
constexpr unsigned ring_level(unsigned hue) {
  hue %= 24;
  if (hue < 4) return hue;
  if (hue < 12) return 4;
  if (hue < 16) return 16 - hue;
  return 0;
}

// Level 0-4 of a ring: a quarter of the way from its floor to its top a
// step, rounded to the nearest with halves down.
constexpr std::uint8_t ring_value(unsigned floor, unsigned top, unsigned level) {
  return static_cast<std::uint8_t>(floor + ((top - floor) * level + 1) / 4);
}

constexpr DacTable table_256() {
  DacTable table{};
  for (unsigned i = 0; i < 16; ++i) table[i] = ega_colour(kTextAttributes[i]);
  for (unsigned i = 0; i < 16; ++i) table[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // Intensities high, medium, low; in each the floor is 0 (full saturation),
  // half the top and five sevenths of it.
  constexpr unsigned kTops[3] = {63, 28, 16};
  unsigned entry = 32;
  for (unsigned top : kTops) {
    for (unsigned floor : {0u, top / 2, top * 5 / 7}) {
      for (unsigned hue = 0; hue < 24; ++hue) {
        table[entry++] = {ring_value(floor, top, ring_level(hue)),
                          ring_value(floor, top, ring_level(hue + 16)),
                          ring_value(floor, top, ring_level(hue + 8))};
      }
    }
  }
  return table;  // entries 248-255 stay black
}

constexpr DacTable table_ega() {
  DacTable table{};
  for (unsigned e = 0; e < 64; ++e) table[e] = ega_colour(e);
  return table;
}

constexpr DacTable kTable256 = table_256();
constexpr DacTable kTableEga = table_ega();
constexpr AttributePalette kIdentityAttributes = identity_attributes();

static_assert(kTable256[6] == DacColour{42, 21, 0}, "text colour 6 is brown");
static_assert(kTable256[32] == DacColour{0, 0, 63} && kTable256[40] == DacColour{63, 0, 0},
              "the first ring starts at blue and reaches red eight hues on");

}  // namespace

const DacTable& bios_dac_table(bool mode_13h) {
  return mode_13h ? kTable256 : kTableEga;
}

const AttributePalette& bios_attribute_palette(bool mode_13h) {
  return mode_13h ? kIdentityAttributes : kTextAttributes;
}

}  // namespace pc
