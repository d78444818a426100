// The BIOS video service (interrupt 10h) as a program sees it: the colours a
// mode set loads into the DAC and the attribute controller's palette, bit 7
// of the mode number that keeps video memory, and the mode it reports.
#include <gtest/gtest.h>

#include <array>

#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The 16 colours of a colour text display, as the EGA and VGA show them.
constexpr Rgb kTextColours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
// The grey levels of entries 16-31 of the VGA's 256-colour palette.
constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
// The five levels of each of the nine hue rings from entry 32 on: high,
// medium and low intensity, each in full, medium and low saturation.
constexpr int kRingLevels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

// Hue h of a ring as levels of red, green and blue: six runs of four steps,
// from blue up to magenta, down to red, up to yellow, down to green, up to
// cyan and down towards blue again.
std::array<int, 3> ring_levels(int hue) {
  const int k = hue % 4;
  switch (hue / 4) {
    case 0:
      return {k, 0, 4};
    case 1:
      return {4, 0, 4 - k};
    case 2:
      return {4, k, 0};
    case 3:
      return {4 - k, 4, 0};
    case 4:
      return {0, 4, k};
    default:
      return {0, 4 - k, 4};
  }
}

class VideoBiosTest : public test_support::MachineTest {
 protected:
  WORD set_mode(WORD ax) {
    REGS Regs;
    Regs.ax = ax;
    return int86(0x10, &Regs, &Regs);
  }
  // DAC entry `colour` as a program reads it back at 3C7h/3C9h.
  Rgb dac(int colour) {
    outportb(0x3C7, static_cast<BYTE>(colour));
    Rgb c;
    c.red = inportb(0x3C9);
    c.green = inportb(0x3C9);
    c.blue = inportb(0x3C9);
    return c;
  }
  // Attribute controller register `index` as a program reads it back.
  BYTE attribute(BYTE index) {
    inportb(0x3DA);
    outportb(0x3C0, static_cast<BYTE>(0x20 | index));
    const BYTE value = inportb(0x3C1);
    inportb(0x3DA);
    return value;
  }
};

TEST_F(VideoBiosTest, Mode13hLoadsTheTextColoursThenTheGreys) {
  set_mode(0x0013);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dac(i), kTextColours[i]) << "colour " << i;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dac(16 + i), (Rgb{kGreys[i], kGreys[i], kGreys[i]})) << "colour " << 16 + i;
  }
}

TEST_F(VideoBiosTest, Mode13hLoadsNineHueRingsAndEightBlack) {
  set_mode(0x0013);
  for (int ring = 0; ring < 9; ++ring) {
    for (int hue = 0; hue < 24; ++hue) {
      const std::array<int, 3> levels = ring_levels(hue);
      const Rgb expected{kRingLevels[ring][levels[0]], kRingLevels[ring][levels[1]],
                         kRingLevels[ring][levels[2]]};
      const int colour = 32 + 24 * ring + hue;
      EXPECT_EQ(dac(colour), expected) << "ring " << ring << " hue " << hue;
    }
  }
  for (int colour = 248; colour < 256; ++colour) EXPECT_EQ(dac(colour), (Rgb{0, 0, 0})) << colour;
}

TEST_F(VideoBiosTest, Mode13hShowsThePaletteOnTheScreen) {
  set_mode(0x0013);
  for (int x = 0; x < 256; ++x) video_write(static_cast<WORD>(x), static_cast<BYTE>(x));
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  const pc::Picture& picture = vga().picture();
  auto rgb = [](const Rgb& c) {
    return static_cast<std::uint32_t>(pc::dac_to_8bit(static_cast<std::uint8_t>(c.red)) << 16 |
                                      pc::dac_to_8bit(static_cast<std::uint8_t>(c.green)) << 8 |
                                      pc::dac_to_8bit(static_cast<std::uint8_t>(c.blue)));
  };
  EXPECT_EQ(picture.at(6, 0), rgb(kTextColours[6]));
  EXPECT_EQ(picture.at(31, 0), 0xFFFFFFu);
  EXPECT_EQ(picture.at(40, 0), 0xFF0000u) << "the first ring's red";
  // Entry 100: the third ring (high intensity, low saturation) at cyan.
  EXPECT_EQ(picture.at(100, 0), rgb({kRingLevels[2][0], kRingLevels[2][4], kRingLevels[2][4]}));
}

TEST_F(VideoBiosTest, TextModeMapsItsSixteenColoursIntoTheEgaColours) {
  set_mode(0x0013);
  set_mode(0x0003);
  const BYTE expected[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                             0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (BYTE i = 0; i < 16; ++i) {
    ASSERT_EQ(attribute(i), expected[i]) << "palette register " << int{i};
    EXPECT_EQ(dac(expected[i]), kTextColours[i]) << "text colour " << int{i};
  }
}

TEST_F(VideoBiosTest, TextModeLoadsTheSixtyFourEgaColours) {
  set_mode(0x0013);
  set_mode(0x0003);
  for (int entry = 0; entry < 64; ++entry) {
    // Bits 2, 1, 0: red, green, blue at two thirds; bits 5, 4, 3 at one third.
    const Rgb expected{(entry & 4 ? 42 : 0) + (entry & 32 ? 21 : 0),
                       (entry & 2 ? 42 : 0) + (entry & 16 ? 21 : 0),
                       (entry & 1 ? 42 : 0) + (entry & 8 ? 21 : 0)};
    EXPECT_EQ(dac(entry), expected) << "entry " << entry;
  }
  for (int entry = 64; entry < 256; ++entry) EXPECT_EQ(dac(entry), (Rgb{0, 0, 0})) << entry;
}

TEST_F(VideoBiosTest, Mode13hPaletteRegistersAreTheIdentity) {
  set_mode(0x0003);
  set_mode(0x0013);
  for (BYTE i = 0; i < 16; ++i) EXPECT_EQ(attribute(i), i);
}

TEST_F(VideoBiosTest, BitSevenOfTheModeKeepsVideoMemory) {
  set_mode(0x0013);
  video_write(0x1234, 0x56);
  outportb(0x3C8, 40);
  for (int i = 0; i < 3; ++i) outportb(0x3C9, 1);
  set_mode(0x0093);
  EXPECT_EQ(video_read(0x1234), 0x56) << "memory kept";
  EXPECT_EQ(dac(40), (Rgb{63, 0, 0})) << "the colours are loaded all the same";
  set_mode(0x0013);
  EXPECT_EQ(video_read(0x1234), 0x00) << "memory cleared";
}

TEST_F(VideoBiosTest, TheModeIsReportedWithItsKeepBit) {
  set_mode(0x0093);
  REGS Regs;
  Regs.ax = 0x0F00;
  int86(0x10, &Regs, &Regs);
  EXPECT_EQ(Regs.al(), 0x93);
  EXPECT_EQ(Regs.ah(), 40) << "columns";
  EXPECT_EQ(peekb(0x0040, 0x0049), 0x13);
  set_mode(0x0003);
  Regs.ax = 0x0F00;
  int86(0x10, &Regs, &Regs);
  EXPECT_EQ(Regs.al(), 0x03);
  EXPECT_EQ(Regs.ah(), 80);
}

TEST_F(VideoBiosTest, ThePcStartsInTheTextModeOnABlankScreen) {
  REGS Regs;
  Regs.ax = 0x0F00;
  int86(0x10, &Regs, &Regs);
  EXPECT_EQ(Regs.al(), 0x03);
  EXPECT_EQ(Regs.ah(), 80) << "columns";
  outportb(0x3CE, 0x06);
  EXPECT_EQ(inportb(0x3CF), 0x0E) << "text, at B8000h, odd/even";
  EXPECT_EQ(vga().plane_byte(0, 0), 0x20) << "a blank";
  EXPECT_EQ(vga().plane_byte(1, 0), 0x07) << "in light grey";
  EXPECT_EQ(dac(7), kTextColours[7]);
}

struct ModeControlsCase {
  const char* name;
  WORD mode;
  BYTE attribute_controls[5];  // registers 10h to 14h
  BYTE misc_output;
};

// The attribute controller's registers beside its palette, and the
// miscellaneous output, as each mode set loads them over the other mode.
TEST_F(VideoBiosTest, EachModeLoadsItsAttributeControlsAndMiscellaneousOutput) {
  const ModeControlsCase cases[] = {
      {"mode 13h: graphics, 8-bit colour", 0x0013, {0x41, 0x00, 0x0F, 0x00, 0x00}, 0x63},
      {"mode 03h: blink, 9-dot characters panned by 8",
       0x0003,
       {0x0C, 0x00, 0x0F, 0x08, 0x00},
       0x67},
  };
  for (const ModeControlsCase& c : cases) {
    set_mode(c.mode);
    for (BYTE i = 0; i < 5; ++i) {
      EXPECT_EQ(attribute(static_cast<BYTE>(0x10 + i)), c.attribute_controls[i])
          << c.name << ", register " << 0x10 + i;
    }
    EXPECT_EQ(inportb(0x3CC), c.misc_output) << c.name;
  }
}

}  // namespace
