// The two modes the BIOS's mode set knows, each as the register values and
// colours it loads (platform/vga/video_mode.h): mode 13h, 320x200 in 256
// colours, chained, and the text mode 03h, 80x25 in 16 colours, which stands
// for every other mode. Clearing memory leaves 0 in graphics, blanks in light
// grey (07h 20h) in text.
#pragma once

#include "platform/vga/video_mode.h"

namespace pc {

// For mode 13h, or else for the text mode.
const VideoMode& bios_video_mode(bool mode_13h);

}  // namespace pc
