// The colours the BIOS loads when it sets a video mode: the DAC's 256
// entries and the attribute controller's 16 palette registers.
//
// - The 16-colour modes (03h): the palette registers map the text colours
//   0-15 to 00h-05h, 14h, 07h, 38h-3Fh, entries of the EGA's 64 colours, which
//   fill DAC entries 0-63: bits 2, 1, 0 of an entry add 42 to red, green,
//   blue, bits 5, 4, 3 add 21 (so text colour 6, entry 14h, is brown). The
//   entries above 63 are black.
// - Mode 13h: the palette registers map 0-15 to themselves; the DAC holds the
//   16 text colours, 16 grey levels, then nine rings of 24 hues (three
//   intensities, each in three saturations) and 8 black.
#pragma once

#include "platform/vga/video_mode.h"

namespace pc {

// For mode 13h, or else for the text mode that stands for every other mode.
const DacTable& bios_dac_table(bool mode_13h);
const AttributePalette& bios_attribute_palette(bool mode_13h);

}  // namespace pc
