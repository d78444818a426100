// Text on the write page: glyphs, rows and columns of glyphs and strings,
// opaque and transparent, checked pixel by pixel in the machine's planes
// against where the planar layout puts each pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lib/FONT.h"
#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

// The font tables hold codes 32 to 126, so the last valid index is 126 - 32 = 94.
constexpr int kChars = 95;
// This value differs from every colour in the test glyphs, so a pixel painted 0 can be told from
// one never touched.
constexpr std::uint8_t kBackground = 0xEE;
constexpr std::uint8_t kCellColour = 20;
constexpr int kHeight = 3;

// Glyph 'A': 6 x 3 with holes of colour 0.
const std::uint8_t kGlyphA[kHeight][6] = {
    {1, 0, 2, 3, 0, 4},
    {5, 6, 0, 7, 8, 9},
    {0, 10, 11, 12, 13, 0},
};

// There is no range check: only codes 32 to 126 give a usable index. 'A' gives 65 - 32 = 33, while
// a code below 32 would give a negative one.
int index_of(char c) {
  return c - 32;
}

// (x, y) -> colour on a page.
using Pixels = std::map<std::pair<int, int>, std::uint8_t>;

// Each test draws into the memory that SetUp prepared, builds the pixels it expects as a map, and
// hands them to expect_only_changed, which compares all four planes with the snapshot. A stray
// write therefore fails a test just as a missing pixel does.
class TextTest : public test_support::MachineTest {
 protected:
  TextTest() : Font("test.fnt") {}

  // The order matters: setting the mode blacks out video memory, so the background fill comes
  // after it, and the snapshot is taken last. The mode also leaves blPixel_Mask at 0 and
  // wVideo_Offset at 0, which tests that set neither rely on.
  void SetUp() override {
    set_graphics_mode();
    for (int plane = 0; plane < 4; ++plane) {
      for (int offset = 0; offset < 65536; ++offset) {
        vga().set_plane_byte(plane, static_cast<std::uint16_t>(offset), kBackground);
      }
    }
    // Height 3; 'A' as above, ' ' a 6-wide blank, '!' of width 0, the
    // letters of "Hello" filled with one colour at widths 9, 7, 6 and 9
    // (37 in all), 'B' holding the colours 0, 5, 250 and 240.
    std::array<std::vector<std::uint8_t>, kChars> glyphs;
    // Characters that are not set below keep width 0 and an empty glyph.
    std::array<std::uint8_t, kChars> widths{};
    // Nothing checks that the data holds width x kHeight bytes, so each call must supply them
    // itself, row after row.
    auto set = [&](char c, int width, std::vector<std::uint8_t> data) {
      widths[index_of(c)] = static_cast<std::uint8_t>(width);
      glyphs[index_of(c)] = std::move(data);
    };
    std::vector<std::uint8_t> a;
    // The rows are joined without gaps: pixel (column, row) of 'A' is byte row * 6 + column, so
    // row 1 begins at byte 6 with colour 5.
    for (const auto& row : kGlyphA) a.insert(a.end(), row, row + 6);
    set('A', 6, a);
    set(' ', 6, std::vector<std::uint8_t>(6 * kHeight, 0));
    set('!', 0, {});
    set('H', 9, std::vector<std::uint8_t>(9 * kHeight, kCellColour));
    set('e', 7, std::vector<std::uint8_t>(7 * kHeight, kCellColour));
    set('l', 6, std::vector<std::uint8_t>(6 * kHeight, kCellColour));
    set('o', 9, std::vector<std::uint8_t>(9 * kHeight, kCellColour));
    set('B', 4, {0, 5, 250, 240, 0, 5, 250, 240, 0, 5, 250, 240});

    Font.bFont_Height = kHeight;
    Font.lpFont_Width = new BYTE[kChars];
    Font.lpFont_Data = new BYTE*[kChars];
    for (int k = 0; k < kChars; ++k) {
      Font.lpFont_Width[k] = widths[k];
      // For an empty glyph this allocates zero bytes, which gives a non-null pointer that must not
      // be read.
      Font.lpFont_Data[k] = new BYTE[glyphs[k].size()];
      std::copy(glyphs[k].begin(), glyphs[k].end(), Font.lpFont_Data[k]);
    }
    snapshot_ = planes();
  }

  // The planes are laid end to end: offset 3 of plane 2 is element 2 * 65536 + 3 = 131075.
  std::vector<std::uint8_t> planes() {
    std::vector<std::uint8_t> bytes(4 * 65536);
    for (int plane = 0; plane < 4; ++plane) {
      for (int offset = 0; offset < 65536; ++offset) {
        bytes[plane * 65536 + offset] = vga().plane_byte(plane, static_cast<std::uint16_t>(offset));
      }
    }
    return bytes;
  }

  // Every byte of video memory is as before, except the given pixels of the
  // page at `page_offset`: pixel (x, y) is plane x mod 4 of byte
  // page_offset + 80 y + x div 4.
  void expect_only_changed(const Pixels& pixels, std::uint16_t page_offset = 0) {
    std::vector<std::uint8_t> expected = snapshot_;
    for (const auto& [position, colour] : pixels) {
      const auto [x, y] = position;
      // The cast keeps the offset inside the 64 KB window, which pages near its end need. On page
      // 0, pixel (10, 20) is byte 80 * 20 + 2 = 1602 of plane 2.
      const auto offset = static_cast<std::uint16_t>(page_offset + 80 * y + x / 4);
      expected[(x % 4) * 65536 + offset] = colour;
    }
    const std::vector<std::uint8_t> actual = planes();
    int reported = 0;
    // Stopping at ten mismatches keeps a failed fill from printing up to 262,144 of them.
    for (std::size_t i = 0; i < actual.size() && reported < 10; ++i) {
      if (actual[i] != expected[i]) {
        ADD_FAILURE() << "plane " << i / 65536 << " offset " << i % 65536 << ": " << int(actual[i])
                      << ", expected " << int(expected[i]);
        ++reported;
      }
    }
    // Drawing by plane narrows the map mask; if it stayed narrowed, later writes would miss the
    // other planes.
    EXPECT_EQ(vga().sequencer(2) & 0x0F, 0x0F) << "the map mask enables all planes again";
  }

  // The pixels of glyph 'A' at (x, y); colour 0 left out when transparent.
  static Pixels glyph_a(int x, int y, bool transparent) {
    Pixels pixels;
    for (int row = 0; row < kHeight; ++row) {
      for (int column = 0; column < 6; ++column) {
        const std::uint8_t colour = kGlyphA[row][column];
        // A hole in an opaque glyph is expected as a painted 0. In a transparent one it gets no
        // entry, so the snapshot's background is expected there.
        if (colour != 0 || !transparent) pixels[{x + column, y + row}] = colour;
      }
    }
    return pixels;
  }

  font Font;
  std::vector<std::uint8_t> snapshot_;
};

TEST_F(TextTest, OpaqueTextPaintsTheWholeCellColourZeroIncluded) {
  blPixel_Mask = 0;
  Font.write_char(10, 20, 'A');
  expect_only_changed(glyph_a(10, 20, false));
}

TEST_F(TextTest, TransparentTextLeavesTheBackgroundUnderColourZero) {
  blPixel_Mask = 1;
  Font.write_char(10, 20, 'A');
  expect_only_changed(glyph_a(10, 20, true));
}

TEST_F(TextTest, ASpaceDrawnOpaqueClearsItsCell) {
  blPixel_Mask = 0;
  Font.write_char(0, 8, ' ');
  Pixels pixels;
  for (int row = 0; row < kHeight; ++row) {
    for (int column = 0; column < 6; ++column) pixels[{column, 8 + row}] = 0;
  }
  expect_only_changed(pixels);
}

// Since 5 = 4 * 1 + 1, column 0 lies in plane 1 of byte 1. Column 3 is at x = 8, hence plane 0 of
// byte 2, and row 1 lies 80 bytes further on.
TEST_F(TextTest, AGlyphAtX5StartsInPlane1OfByte1) {
  Font.write_char(5, 0, 'A');
  EXPECT_EQ(vga().plane_byte(1, 1), kGlyphA[0][0]);
  EXPECT_EQ(vga().plane_byte(0, 2), kGlyphA[0][3]);
  EXPECT_EQ(vga().plane_byte(1, 80 + 1), kGlyphA[1][0]);
  expect_only_changed(glyph_a(5, 0, false));
}

TEST_F(TextTest, TextGoesToThePageThatVideoOffsetSelects) {
  wVideo_Offset = 0x4000;
  Font.write_char(7, 3, 'A');
  expect_only_changed(glyph_a(7, 3, false), 0x4000);
}

// Row 0 still fits at the end of the window; rows 1 and 2 wrap to 0040h and 0090h.
TEST_F(TextTest, TextPastTheEndOfTheWindowWrapsWithinIt) {
  wVideo_Offset = 0xFFF0;
  Font.write_char(0, 0, 'A');
  // Row 1 starts at FFF0h + 80 = 0040h.
  EXPECT_EQ(vga().plane_byte(0, 0x0040), kGlyphA[1][0]);
  expect_only_changed(glyph_a(0, 0, false), 0xFFF0);
}

// The '!' has width 0, so the second 'A' starts at 3 + 6 + 0 = 9. The two cells do not overlap, so
// merge drops no pixel.
TEST_F(TextTest, WriteAdvancesByEachGlyphsWidth) {
  Font.write(3, 4, "A!A");
  Pixels pixels = glyph_a(3, 4, false);
  pixels.merge(glyph_a(9, 4, false));
  expect_only_changed(pixels);
}

// The widths 9 + 7 + 6 + 6 + 9 make 37, and half of that rounds down to 18. Text therefore starts
// at 160 - 18 = 142 and ends at 142 + 36 = 178.
TEST_F(TextTest, WriteCenteredStartsAtXMinusHalfTheWidth) {
  ASSERT_EQ(Font.string_width("Hello"), 37);
  Font.write_centered(160, 50, "Hello");
  Pixels pixels;
  for (int x = 142; x <= 178; ++x) {
    for (int row = 0; row < kHeight; ++row) pixels[{x, 50 + row}] = kCellColour;
  }
  expect_only_changed(pixels);
}

TEST_F(TextTest, CharactersWithoutAGlyphDrawNothingAndMeasureZero) {
  // 1Fh and 7Fh lie just outside the two ends of the table; 80h and FFh are negative where char is
  // signed.
  const std::string outside = "\x1F\x7F\x80\xFF";
  EXPECT_EQ(Font.string_width(outside.c_str()), 0);
  EXPECT_EQ(string_width(outside.c_str(), Font.lpFont_Width), 0);
  // The literal is split because a hex escape takes in every hex digit that follows, and 'A' is
  // one.
  EXPECT_EQ(Font.string_width("A\x7F"
                              "A\x01"),
            12);
  for (char c : outside) {
    Font.write_char(0, 0, c);
    Font.write_char_xline(0, 0, c, 0);
    Font.write_char_yline(0, 0, c, 0);
  }
  Font.write(0, 0, outside.c_str());
  Font.write_xline(0, 0, 0, outside.c_str());
  Font.write(20, 10,
             "A\x7F"
             "A");
  Pixels pixels = glyph_a(20, 10, false);
  pixels.merge(glyph_a(26, 10, false));
  expect_only_changed(pixels);
}

TEST_F(TextTest, AnEmptyStringDrawsNothingAndMeasuresZero) {
  EXPECT_EQ(Font.string_width(""), 0);
  Font.write(0, 0, "");
  Font.write_centered(160, 0, "");
  Font.write_xline(0, 0, 0, "");
  expect_only_changed({});
}

// The glyph data passed to draw_char is not empty, so only the zero size can keep pixels from
// appearing. The font height is set to 0 last, because the calls before it need the normal height.
TEST_F(TextTest, GlyphsWithoutPixelsDrawNothing) {
  Font.write_char(0, 0, '!');
  Font.write_char_xline(0, 0, '!', 0);
  Font.write_char_yline(0, 0, '!', 0);
  const std::uint8_t data[] = {7, 7, 7};
  draw_char(0, 0, 3, 0, data);
  draw_char(0, 0, 0, 3, data);
  draw_char_yline(0, 0, 3, 0, 0, data);
  Font.bFont_Height = 0;
  Font.write(0, 0, "AAA");
  expect_only_changed({});
}

// Sums are kept modulo 256: 5 becomes 21, 250 becomes 266 - 256 = 10, and 240 becomes 0. The glyph
// pointer is fetched once, before the first call, so the test also requires the pixels to change
// in place.
TEST_F(TextTest, SetStartColorAddsToEveryPixelButColourZero) {
  const BYTE* glyph = Font.lpFont_Data[index_of('B')];
  Font.set_start_color(16);
  EXPECT_EQ(std::vector<std::uint8_t>(glyph, glyph + 4), (std::vector<std::uint8_t>{0, 21, 10, 0}));
  // Byte 11 is the last of the 4 x 3 glyph, a 240 that wraps to 0, so it shows that the change
  // reaches the end.
  EXPECT_EQ(glyph[11], 0);
  // The byte that wrapped to 0 is no pixel from now on; the others add up.
  Font.set_start_color(16);
  EXPECT_EQ(std::vector<std::uint8_t>(glyph, glyph + 4), (std::vector<std::uint8_t>{0, 37, 26, 0}));
  EXPECT_EQ(Font.lpFont_Data[index_of('A')][1], 0);
  EXPECT_EQ(Font.lpFont_Data[index_of('A')][0], 1 + 32);
}

// Column 0 ends in colour 0, yet (50, 12) keeps the background, where an opaque write_char would
// paint it 0.
TEST_F(TextTest, AColumnSkipsColourZeroEvenWhenOpaque) {
  blPixel_Mask = 0;
  Font.write_char_yline(50, 10, 'A', 0);  // 1, 5, 0
  Font.write_char_yline(61, 10, 'A', 2);  // 2, 0, 11
  expect_only_changed({{{50, 10}, 1}, {{50, 11}, 5}, {{61, 10}, 2}, {{61, 12}, 11}});
}

TEST_F(TextTest, ARowIsDrawnOnLineYItself) {
  blPixel_Mask = 0;
  Font.write_char_xline(30, 40, 'A', 1);
  blPixel_Mask = 1;
  Font.write_char_xline(30, 60, 'A', 1);
  Pixels pixels;
  for (int column = 0; column < 6; ++column) {
    pixels[{30 + column, 40}] = kGlyphA[1][column];
    if (kGlyphA[1][column] != 0) pixels[{30 + column, 60}] = kGlyphA[1][column];
  }
  expect_only_changed(pixels);
}

// The first 'A' covers x = 1 to 6, 'H' covers 7 to 15, and the second 'A' starts at 1 + 6 + 9 =
// 16.
TEST_F(TextTest, WriteXlineDrawsOneRowOfEachCharacterSideBySide) {
  Font.write_xline(1, 70, 0, "AHA");
  Pixels pixels;
  for (int column = 0; column < 6; ++column) {
    pixels[{1 + column, 70}] = kGlyphA[0][column];
    pixels[{1 + 6 + 9 + column, 70}] = kGlyphA[0][column];
  }
  for (int column = 0; column < 9; ++column) pixels[{7 + column, 70}] = kCellColour;
  expect_only_changed(pixels);
}

// Valid rows are 0 to 2 and valid columns of 'A' are 0 to 5; the first value past each limit is
// tried as well as a far larger one.
TEST_F(TextTest, ARowOrColumnOutsideTheGlyphDrawsNothing) {
  Font.write_char_xline(0, 0, 'A', kHeight);
  Font.write_char_xline(0, 0, 'A', 255);
  Font.write_char_yline(0, 0, 'A', 6);
  Font.write_char_yline(0, 0, 'A', 200);
  Font.write_xline(0, 0, kHeight, "AHA");
  expect_only_changed({});
}

}  // namespace
