// MORLEVAN: the sinus bobs editor. Its global objects (palette, font, bob
// set), the 13 path parameters and the selection, the editor's main with its
// frame loop and key commands, and the parameter column and closing screen.
#pragma once

#include <cstdint>

#include "lib/FONT.h"
#include "lib/PALETTE.h"
#include "lib/SINBOBS.h"
#include "platform/pc.h"

// Constructed in this order before the program starts; they only store their arguments.
extern palette Palette;
extern font Font;
extern sinus_bobs_2d Bobs;

// The parameters, in the order init_bobs passes them to sinus_bobs_2d::init:
// start phases x1, y1, x2, y2; spacings x1, y1, x2, y2; steps x1, y1, x2, y2;
// number of bobs.
inline constexpr int kNumber_Of_Values = 13;
extern int16_t iBobs_Values[kNumber_Of_Values];
// The values the editor starts with: iBobs_Values' first contents.
inline constexpr int16_t kStart_Values[kNumber_Of_Values] = {0,  0, 0, 0, 10, 10, 10,
                                                             10, 1, 2, 3, 4,  15};
// The limits the editor's keys keep the values in: kMin_Value to kMax_Value,
// and kMin_Bobs to kMax_Bobs for the number of bobs, the last value.
inline constexpr int16_t kMin_Value = 0;
inline constexpr int16_t kMax_Value = 360;
inline constexpr int16_t kMin_Bobs = 1;
inline constexpr int16_t kMax_Bobs = 100;
inline constexpr BYTE kBobs_Var = kNumber_Of_Values - 1;
// Index of the selected parameter, 0 to 12.
extern BYTE bCur_Var;
// Frames from the last change of a value to the rebuild of the set.
inline constexpr WORD kRebuild_Delay = 72;

namespace morlevan {
// The whole editor run: start-up, editing until Escape, the closing screen
// until a second Escape, then text mode.
void main();
}  // namespace morlevan

// Builds the bob set from the 13 current values.
void init_bobs();
// Shows the page just drawn and writes to the other one (pages 0 and 1 only).
void switch_pages();
// Writes parameter bVar_Num's entry (marker and three digits) on pages 0 and 1.
void write_variable(BYTE bVar_Num);
// Writes the marker "#", or a space, at the selected entry on pages 0 and 1.
void draw_arrow();
void erase_arrow();
