// The effect alone: the cells of the editor's column measured from a font,
// and frames with those cells black and every other pixel the frame's own,
// whatever the palette holds.
#include "host/export/column_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/FONT.h"
#include "platform/vga/scanned_frame.h"
#include "tests/support/font_image.h"
#include "tests/support/scanned_scene.h"

namespace {

using host::ColumnCells;
using test_support::Scene;

struct CellsCase {
  const char* what;
  int height, hash, space, digit, widest_digit;  // widest_digit: its character's width
  char widest;
  ColumnCells cells;
};

test_support::FontImage font_image(const CellsCase& c) {
  test_support::FontImage image;
  image.height = static_cast<std::uint8_t>(c.height);
  image.widths.fill(2);
  image.widths['#' - 32] = static_cast<std::uint8_t>(c.hash);
  image.widths[' ' - 32] = static_cast<std::uint8_t>(c.space);
  for (char d = '0'; d <= '9'; ++d) image.widths[d - 32] = static_cast<std::uint8_t>(c.digit);
  image.widths[c.widest - 32] = static_cast<std::uint8_t>(c.widest_digit);
  for (int k = 0; k < test_support::kFontChars; ++k) image.glyphs[k].assign(image.size(k), 1);
  return image;
}

TEST(ColumnCells, AreTheWiderFirstCharacterAndThreeWidestDigitsDownToTheLastEntrysGlyphs) {
  const CellsCase cases[] = {
      {"the editor's font", 8, 6, 6, 6, 6, '0', {24, 104}},
      {"a space wider than the marker", 5, 7, 9, 3, 5, '0', {24, 101}},
      {"a marker wider than the space", 6, 10, 4, 3, 3, '0', {19, 102}},
      {"one digit wider than the rest", 7, 5, 5, 4, 9, '7', {32, 103}},
      {"glyphs taller than the picture's rows left", 120, 6, 6, 6, 6, '0', {24, 200}},
      {"glyphs wider than the picture", 8, 255, 255, 255, 255, '0', {320, 104}},
  };
  for (const CellsCase& c : cases) {
    SCOPED_TRACE(c.what);
    font loaded("cells.fnt");
    test_support::install(loaded, font_image(c));
    EXPECT_EQ(host::column_cells(loaded), c.cells);
  }
}

TEST(ColumnCells, NoneBeforeTheFontIsLoaded) {
  font unloaded("cells.fnt");
  EXPECT_TRUE(host::column_cells(unloaded).empty());
}

// A scene's RGB picture, copied out of the frame it was scanned into.
std::vector<std::uint32_t> rgb_of(const pc::ScannedFrame& frame) {
  return frame.rgb().pixels;
}

class ColumnMaskTest : public ::testing::Test {
 protected:
  // Scans and masks `scene`; checks that every line's pixels inside `cells` are black and
  // every other one is the frame's, and gives the masked frame.
  const pc::ScannedFrame& mask_and_check(const Scene& scene, ColumnCells cells) {
    const pc::ScannedFrame& frame = frames_.scan(scene);
    const std::vector<std::uint32_t> plain = rgb_of(frame);
    const pc::ScannedFrame& masked = mask_.apply(frame, cells);
    EXPECT_NE(&masked, &frame);
    EXPECT_EQ(masked.number(), frame.number());
    const std::vector<std::uint32_t> shown = rgb_of(masked);
    for (int line = 0; line < 400; ++line)
      for (int x = 0; x < 320; ++x) {
        const std::size_t at = static_cast<std::size_t>(line) * 320 + x;
        const bool inside = x < cells.width && line / 2 < cells.rows;
        if (inside)
          EXPECT_EQ(shown[at], 0u) << "inside the cells at " << x << ", line " << line;
        else
          EXPECT_EQ(shown[at], plain[at]) << "outside the cells at " << x << ", line " << line;
        if (::testing::Test::HasFailure()) return masked;
      }
    return masked;
  }

  test_support::ScannedFrames frames_;
  host::ColumnMask mask_;
};

// The scene's palette with colour 0 not black and `black` the first that is.
Scene scene_with_black_at(int black) {
  Scene scene;
  for (std::uint32_t i = 0; i < 256; ++i) scene.palettes[0][i] = 0x404040u + i;
  scene.palettes[0][static_cast<std::size_t>(black)] = 0;
  scene.palettes[0][static_cast<std::size_t>(black) + 1] = 0;
  return scene;
}

TEST_F(ColumnMaskTest, MaskedPixelsTakeTheLowestColourNumberThatIsBlack) {
  Scene scene = scene_with_black_at(7);
  // Colour numbers 0 to 99 are free on these rows: black is not made of one of them.
  for (int y = 0; y < 104; ++y)
    scene.set_row(y, [](std::uint8_t* row) {
      for (int x = 0; x < 320; ++x) row[x] = static_cast<std::uint8_t>(100 + x % 100);
    });
  const pc::ScannedFrame& masked = mask_and_check(scene, {24, 104});
  for (int line : {0, 207})
    for (int x = 0; x < 24; ++x) EXPECT_EQ(masked.line_view(line).indices[x], 7) << x;
  // The colours are the frame's own: one palette, as the frame has.
  EXPECT_EQ(*masked.line_view(0).colours, *masked.line_view(399).colours);
}

TEST_F(ColumnMaskTest, APaletteWithoutBlackGetsBlackInAColourNumberTheLineDoesNotShowElsewhere) {
  Scene scene;
  for (std::uint32_t i = 0; i < 256; ++i) scene.palettes[0][i] = 0x101010u + i;
  // Rows 0 to 9 show only colour numbers 0 to 99 right of the cells; the rest shows them all.
  for (int y = 0; y < 10; ++y)
    scene.set_row(y, [](std::uint8_t* row) {
      for (int x = 0; x < 320; ++x) row[x] = static_cast<std::uint8_t>(x % 100);
    });
  const pc::ScannedFrame& masked = mask_and_check(scene, {30, 10});
  EXPECT_EQ(masked.line_view(0).indices[0], 100);
}

TEST_F(ColumnMaskTest, ALineShowingEveryColourNumberOutsideTheCellsAndNoBlackTakesTheDarkest) {
  Scene scene;
  // Red 10h in every colour, blue from FFh down to 0: the last is the darkest.
  for (std::uint32_t i = 0; i < 256; ++i) scene.palettes[0][i] = 0x100000u + (255 - i);
  const int darkest = 255;
  const pc::ScannedFrame& frame = frames_.scan(scene);
  const std::vector<std::uint32_t> plain = rgb_of(frame);
  const pc::ScannedFrame& masked = mask_.apply(frame, {8, 2});
  const std::vector<std::uint32_t> shown = rgb_of(masked);
  for (int line = 0; line < 4; ++line)
    for (int x = 0; x < 320; ++x) {
      const std::size_t at = static_cast<std::size_t>(line) * 320 + x;
      if (x < 8)
        EXPECT_EQ(masked.line_view(line).indices[x], darkest) << x << ", line " << line;
      else
        EXPECT_EQ(shown[at], plain[at]) << x << ", line " << line;
    }
}

TEST_F(ColumnMaskTest, NarrowAndBlankLinesKeepTheirWidth) {
  Scene scene = scene_with_black_at(3);
  scene.widths[4] = 10;  // narrower than the cells
  scene.widths[5] = 0;   // blanked
  scene.widths[6] = 100;
  const pc::ScannedFrame& masked = mask_and_check(scene, {24, 104});
  EXPECT_EQ(masked.line_view(4).width, 10);
  EXPECT_EQ(masked.line_view(5).width, 0);
  EXPECT_EQ(masked.line_view(6).width, 100);
}

// A scene without black whose row 0 shows colour number 9 alone; every other row shows all
// 256 right of a few columns.
Scene scene_without_black(std::uint32_t base) {
  Scene scene;
  for (std::uint32_t i = 0; i < 256; ++i) scene.palettes[0][i] = base + i;
  scene.set_row(0, [](std::uint8_t* row) {
    for (int x = 0; x < 320; ++x) row[x] = 9;
  });
  return scene;
}

// Frames 0 and 2 are scanned into the same frame object, its palette at the same address.
TEST_F(ColumnMaskTest, EachFrameIsMaskedAfreshWithItsOwnPalette) {
  mask_and_check(scene_without_black(0x202020u), {24, 1});
  mask_and_check(scene_with_black_at(7), {24, 104});
  mask_and_check(scene_without_black(0x303030u), {12, 1});
  mask_and_check(scene_with_black_at(40), {12, 50});
}

TEST_F(ColumnMaskTest, NoCellsOrAFrameNotKeptGiveTheFrameItself) {
  const pc::ScannedFrame& frame = frames_.scan(Scene());
  EXPECT_EQ(&mask_.apply(frame, {}), &frame);
  EXPECT_EQ(&mask_.apply(frame, {0, 104}), &frame);
  pc::SharedPicture shared;
  pc::ScannedFrame unkept(shared);
  unkept.begin(3, false);
  EXPECT_EQ(&mask_.apply(unkept, {24, 104}), &unkept);
}

TEST(HideColumn, BlacksOutTheCellsOfAnRgbPictureAndNothingElse) {
  std::vector<std::uint32_t> picture(320 * 200, 0x123456u);
  host::hide_column({24, 104}, picture);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(picture[static_cast<std::size_t>(y) * 320 + x], x < 24 && y < 104 ? 0u : 0x123456u)
          << x << "," << y;
  // A picture shorter than the cells is blacked out only within it.
  std::vector<std::uint32_t> rows(320 * 3, 0x123456u);
  host::hide_column({320, 200}, rows);
  EXPECT_EQ(rows, std::vector<std::uint32_t>(320 * 3, 0u));
}

}  // namespace
