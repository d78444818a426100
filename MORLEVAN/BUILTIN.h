// BUILTIN: the editor's built-in graphics, a constant bob image and a constant
// 256-colour palette, so that the program needs no data file beside the font.
// Kept apart from the editor's globals so that tools and tests can link them alone.
#pragma once

#include "lib/PALETTE.h"
#include "platform/pc.h"

// The image of every bob: a shaded ball of 9 x 9 pixels in a bob image 12
// pixels wide (3 bytes per plane row) and 9 rows high; colour 0 is transparent.
extern const BYTE lpBitmap[112];

// The palette: black, a blue-to-white ramp for the ball (1 to 15), seven bands
// of sixteen from dark red to yellow (16 to 127) and white (128 to 255).
extern const palette_index lpPalette[256];
