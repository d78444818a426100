// A GIF as a reader takes it, for the tests that check what a program
// recorded: its images as stored, and the screens a reader shows of them.
// Free of GoogleTest: a test asserts on what it reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace test_support {

// One image as stored: its place on the screen, its colour numbers row after
// row, its colour table (its own, else the file's) and its graphics control.
struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int delay_cs = 0;
  int disposal = 0;      // DISPOSAL_UNSPECIFIED, DISPOSE_DO_NOT, ...
  int transparent = -1;  // the colour number not drawn, or -1 (NO_TRANSPARENT_COLOR)
  std::vector<int> numbers;
  std::vector<std::uint32_t> colours;  // 0xRRGGBB; empty: the image has no table

  // Pixel `i` (a place in `numbers`) through the table, its number taken modulo
  // the table's size; 0 without a table.
  std::uint32_t rgb(std::size_t i) const {
    return colours.empty() ? 0 : colours[static_cast<std::size_t>(numbers[i]) % colours.size()];
  }
  // Whether the image lies wholly on a screen of `width` x `height`.
  bool on_screen(int screen_width, int screen_height) const {
    return left >= 0 && top >= 0 && width > 0 && height > 0 && left + width <= screen_width &&
           top + height <= screen_height;
  }
};

struct GifFile {
  int width = 0, height = 0;  // the logical screen
  std::vector<GifImage> images;
};

// The file as giflib reads it whole; nothing when it cannot be opened or read.
std::optional<GifFile> read_gif(const std::filesystem::path& path);

// The screen after an image is drawn, and how long it is held.
struct GifShowing {
  std::vector<std::uint32_t> screen;  // width x height, 0xRRGGBB
  int delay_cs = 0;
};

// What a reader shows, as a browser does: the screen black at first, each
// image drawn over it at its place (its transparent colour left out), held
// for its delay, then disposed of as its mode says. Stops at the first image
// that lies off the screen or has no colour table.
std::vector<GifShowing> play_gif(const GifFile& gif);

}  // namespace test_support
