// The scene of the example program vga-tricks: where each of its three
// effects sits in video memory and on the screen, and its colours. The
// program draws it; its end-to-end test checks the pictures against it.
//
// - A split screen: the display shows the top page from its start address
//   down to scan line kSplitLine - 1; line compare (kSplitLine - 1) starts the
//   lines below it again at address 0, where a strip of kStripRows rows holds
//   a ruler line and a text scroller, moved one byte (four pixels) left each
//   frame by copies through the latches.
// - Raster bars: colour 0, the top page's background, is changed by DAC
//   writes at chosen scan lines while the frame is shown, so three bars of
//   graded colour run across the page behind everything drawn on it.
// - A page copy: a block drawn once on a page that is never shown is copied
//   onto the top page each frame through the latches (write mode 1), one step
//   further along its row.
#pragma once

#include <array>
#include <cstdint>

namespace vga_tricks {

// Video memory.
inline constexpr std::uint16_t kStripOffset = 0x0000;  // where line compare starts again
inline constexpr std::uint16_t kTopPage = 0x4000;
inline constexpr std::uint16_t kBlockSource = 0x8000;
inline constexpr std::uint16_t kTextBuffer = 0xC000;
inline constexpr int kBytesPerLine = 80;
inline constexpr int kTextBytesPerLine = 512;  // the message, drawn once, 2048 pixels wide

// The split: scan lines from kSplitLine on show the strip, pixel rows from kSplitRow.
inline constexpr int kSplitLine = 320;
inline constexpr int kSplitRow = kSplitLine / 2;
inline constexpr int kStripRows = 200 - kSplitRow;
// Strip rows: row 0 the ruler; the text's 8 rows each shown twice from kTextRow.
inline constexpr int kTextRow = 12;
inline constexpr int kTextRows = 16;

// The block: kBlockWidth x kBlockHeight pixels on row kBlockY of the top page,
// its left edge on a byte (a multiple of 4), moving kBlockStep pixels a frame
// and turning at the page's edges.
inline constexpr int kBlockWidth = 64;
inline constexpr int kBlockHeight = 48;
inline constexpr int kBlockY = 64;
inline constexpr int kBlockStep = 4;

// Colours.
inline constexpr std::uint8_t kBackground = 0;
inline constexpr std::uint8_t kFirstBlockColour = 128;
inline constexpr int kBlockColours = 31;
inline constexpr std::uint8_t kBorderColour = 160;
inline constexpr std::uint8_t kRulerColour = 200;
// Fills the top page's rows under the split, which must never be seen.
inline constexpr std::uint8_t kHiddenColour = 201;
// The font's glyph rows are colours 16, 32, ..., 112.
inline constexpr int kFontColourStep = 16;

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The block's colour at (x, y) of its own: a border, and inside it diagonal
// bands of a colour ramp that differ from pixel to pixel in each direction,
// so that a pixel from the wrong plane, byte or row shows.
constexpr std::uint8_t block_colour(int x, int y) {
  if (x == 0 || y == 0 || x == kBlockWidth - 1 || y == kBlockHeight - 1) return kBorderColour;
  return static_cast<std::uint8_t>(kFirstBlockColour + (x + y) % kBlockColours);
}

// The DAC colours the program loads at its start (colour 0 is black then).
constexpr Rgb colour(int index) {
  if (index >= kFirstBlockColour && index < kFirstBlockColour + kBlockColours) {
    const int k = index - kFirstBlockColour;
    return {2 * k, 63 - 2 * k, 20 + k};
  }
  if (index == kBorderColour) return {63, 63, 63};
  if (index == kRulerColour) return {63, 63, 0};
  if (index == kHiddenColour) return {63, 0, 63};
  if (index > 0 && index % kFontColourStep == 0 && index <= 7 * kFontColourStep) {
    const int row = index / kFontColourStep;  // 1 to 7
    return {63, 9 * row, 0};
  }
  return {};
}

// Raster bars: bar b starts below scan line kBarTop[b]; its colour steps
// every two lines, then colour 0 is black again. A pixel row is shown on an
// even line and the one after it: the steps of bars 0 and 2 take effect on odd
// lines, those of bar 1 on even lines, so that a step one line early (bars 0
// and 2) or one line late (bar 1) changes what a row shows.
inline constexpr int kBars = 3;
inline constexpr std::array<int, kBars> kBarTop = {24, 105, 184};
inline constexpr int kBarSteps = 16;

// A change of colour 0 that takes effect on scan line `line`.
struct BarChange {
  int line;
  Rgb colour;
};
inline constexpr int kBarChanges = kBars * (kBarSteps + 1);

// Step s of bar b: brightest in the middle; bar 0 red, 1 green, 2 blue.
constexpr Rgb bar_colour(int bar, int step) {
  const int level = 7 * (step < kBarSteps / 2 ? step + 1 : kBarSteps - step);
  return {bar == 0 ? level : 0, bar == 1 ? level : 0, bar == 2 ? level : 0};
}

// Every change in the order of its line: the steps of each bar, then black.
constexpr std::array<BarChange, kBarChanges> bar_changes() {
  std::array<BarChange, kBarChanges> changes{};
  int k = 0;
  for (int bar = 0; bar < kBars; ++bar) {
    for (int step = 0; step < kBarSteps; ++step) {
      changes[k++] = {kBarTop[bar] + 2 * step + 1, bar_colour(bar, step)};
    }
    changes[k++] = {kBarTop[bar] + 2 * kBarSteps + 1, Rgb{}};
  }
  return changes;
}

// The colour that colour 0 shows on scan line `line` of the top page.
constexpr Rgb background_at(int line) {
  Rgb shown{};
  for (const BarChange& change : bar_changes()) {
    if (change.line <= line) shown = change.colour;
  }
  return shown;
}

static_assert(bar_changes().back().line < kSplitLine, "the bars end above the split");

}  // namespace vga_tricks
