// The VGA's scan-out as the picture shows it: the CRT controller's offset,
// line compare, preset row scan and addressing modes, the attribute
// controller's pel panning and blanking, the start address latch at the start
// of retrace, the display-enable edge, and pictures made only when asked for.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/VGA.h"
#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;
using pc::Vga;

__extension__ using Wide = unsigned __int128;

// Register indexes as the chips number them.
constexpr BYTE kOverflow = 0x07;
constexpr BYTE kPresetRowScan = 0x08;
constexpr BYTE kMaximumScanLine = 0x09;
constexpr BYTE kStartHigh = 0x0C;
constexpr BYTE kStartLow = 0x0D;
constexpr BYTE kOffset = 0x13;
constexpr BYTE kUnderlineLocation = 0x14;
constexpr BYTE kModeControl = 0x17;
constexpr BYTE kLineCompare = 0x18;
constexpr BYTE kAttributeModeControl = 0x10;
constexpr BYTE kPelPanning = 0x13;

// DAC colour c as RGB: (c AND 63, (c / 64) * 21, 0), a different colour for each c.
std::uint32_t distinct_rgb(int c) {
  return static_cast<std::uint32_t>(pc::dac_to_8bit(static_cast<std::uint8_t>(c & 63))) << 16 |
         static_cast<std::uint32_t>(pc::dac_to_8bit(static_cast<std::uint8_t>((c >> 6) * 21))) << 8;
}

class VgaScanOutTest : public test_support::MachineTest {
 protected:
  // The tweaked mode, a palette whose colours tell every index apart, and in
  // video memory at each address A: plane 0 the low byte of A, plane 1 its
  // high byte, planes 2 and 3 two other values of A, so that every pixel tells
  // which address and plane it came from.
  void SetUp() override {
    set_graphics_mode();
    outportb(0x3C8, 0);
    for (int c = 0; c < 256; ++c) {
      outportb(0x3C9, static_cast<BYTE>(c & 63));
      outportb(0x3C9, static_cast<BYTE>((c >> 6) * 21));
      outportb(0x3C9, 0);
    }
    for (int c = 0; c < 256; ++c) index_of_rgb_[distinct_rgb(c)] = c;
    for (int a = 0; a < 65536; ++a) {
      const auto address = static_cast<WORD>(a);
      vga().set_plane_byte(0, address, static_cast<BYTE>(a));
      vga().set_plane_byte(1, address, static_cast<BYTE>(a >> 8));
      vga().set_plane_byte(2, address, static_cast<BYTE>(a * 7 + 3));
      vga().set_plane_byte(3, address, static_cast<BYTE>(255 - a));
    }
  }

  static void crtc_write(BYTE index, BYTE value) {
    outport(0x3D4, static_cast<WORD>(index | value << 8));
  }
  static BYTE crtc_read(BYTE index) {
    outportb(0x3D4, index);
    return inportb(0x3D5);
  }
  static void attribute_write(BYTE index, BYTE value) {
    inportb(0x3DA);
    outportb(0x3C0, static_cast<BYTE>(0x20 | index));  // the display stays on
    outportb(0x3C0, value);
  }
  // Line compare's ten bits: 0 to 7 in their register, 8 in the overflow
  // register (bit 4), 9 in the maximum scan line register (bit 6).
  static void set_line_compare(BYTE low, bool bit8, bool bit9) {
    crtc_write(kLineCompare, low);
    crtc_write(kOverflow, static_cast<BYTE>((crtc_read(kOverflow) & ~0x10) | (bit8 ? 0x10 : 0)));
    crtc_write(kMaximumScanLine,
               static_cast<BYTE>((crtc_read(kMaximumScanLine) & ~0x40) | (bit9 ? 0x40 : 0)));
  }
  static void set_start_address(WORD address) {
    crtc_write(kStartHigh, static_cast<BYTE>(address >> 8));
    crtc_write(kStartLow, static_cast<BYTE>(address));
  }

  // The picture of `frame`, once it has been scanned.
  const pc::Picture& picture_of(std::uint64_t frame) {
    machine().run_until_frame_finished(frame);
    EXPECT_EQ(vga().last_frame().number(), frame);
    return vga().picture();
  }
  // The picture of the first frame that is scanned wholly with the registers
  // as they are now; a new start address needs the retrace before it, too.
  const pc::Picture& picture_with_registers_now() {
    const std::uint64_t frame = next_frame();
    return picture_of(
        machine().now() < Vga::line_start(frame * Vga::kLinesPerFrame - 37) ? frame : frame + 1);
  }

  int index_at(const pc::Picture& picture, int x, int line) const {
    auto found = index_of_rgb_.find(picture.line_pixel(x, line));
    return found == index_of_rgb_.end() ? -1 : found->second;
  }
  // The address whose cell gives pixels x and x + 1 of `line`, for x at a
  // plane 0 pixel of the memory pattern.
  int shown_address(const pc::Picture& picture, int line, int x = 0) const {
    return index_at(picture, x, line) | index_at(picture, x + 1, line) << 8;
  }
  // The colour index memory holds at pixel x of the row that starts at `address`.
  int memory_index(int address, int x) {
    return vga().plane_byte(x & 3, static_cast<WORD>(address + (x >> 2)));
  }

 private:
  std::map<std::uint32_t, int> index_of_rgb_;
};

// ---- the offset register ----

TEST_F(VgaScanOutTest, OffsetRegisterSetsTheDistanceOfRowsInThePicture) {
  for (BYTE offset : {0x28, 0x50, 0x11}) {
    crtc_write(kOffset, offset);
    const pc::Picture& picture = picture_with_registers_now();
    for (int line = 0; line < 400; ++line) {
      ASSERT_EQ(shown_address(picture, line), (line / 2) * 2 * offset)
          << "offset " << int{offset} << ", line " << line;
    }
  }
}

TEST_F(VgaScanOutTest, OffsetChangedDuringAFrameMovesOnlyTheRowsThatStartAfterIt) {
  // Written during line 200, the first of row 100: rows 0 to 100 are 80
  // addresses apart, the rows after 160.
  const std::uint64_t frame = next_frame();
  run_to_line(frame, 200);
  crtc_write(kOffset, 0x50);
  const pc::Picture& picture = picture_of(frame);
  for (int line = 0; line < 400; ++line) {
    const int row = line / 2;
    const int expected = row <= 100 ? 80 * row : 8000 + 160 * (row - 100);
    ASSERT_EQ(shown_address(picture, line), expected) << "line " << line;
  }
  // The next frame takes the new offset from its first row.
  const pc::Picture& next = picture_of(frame + 1);
  EXPECT_EQ(shown_address(next, 2), 160);
  EXPECT_EQ(shown_address(next, 399), 199 * 160);
}

// ---- line compare ----

struct LineCompareCase {
  BYTE low;
  bool bit8;
  bool bit9;
  int first_split_line;  // 400: no split on the screen
  BYTE preset_row_scan = 0;
};

class VgaLineCompareTest : public VgaScanOutTest,
                           public ::testing::WithParamInterface<LineCompareCase> {};

TEST_P(VgaLineCompareTest, LinesAfterTheCompareLineStartAgainAtAddressZero) {
  const LineCompareCase& c = GetParam();
  set_start_address(0x2000);
  set_line_compare(c.low, c.bit8, c.bit9);
  crtc_write(kPresetRowScan, c.preset_row_scan);
  const pc::Picture& picture = picture_with_registers_now();
  for (int line = 0; line < 400; ++line) {
    // Above the split, rows of two lines from the start address, the first
    // shortened by the preset row scan; below it, rows of two lines from
    // address 0 and row scan 0, the first starting on the split line.
    const int expected = line < c.first_split_line ? 0x2000 + 80 * ((line + c.preset_row_scan) / 2)
                                                   : 80 * ((line - c.first_split_line) / 2);
    ASSERT_EQ(shown_address(picture, line), expected) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SplitScreen, VgaLineCompareTest,
    ::testing::Values(LineCompareCase{0x63, false, false, 100},  // compare line 99
                      LineCompareCase{0x64, false, false, 101},  // a split within a row
                      LineCompareCase{0x2C, true, false, 301},   // bit 8: 12Ch = 300
                      LineCompareCase{0x2C, false, false, 45},   // the same without bit 8
                      LineCompareCase{0x63, false, true, 400},   // bit 9: 263h, below the picture
                      LineCompareCase{0xFF, true, true, 400},    // 3FFh, as the BIOS sets it
                      LineCompareCase{0x00, false, false, 1},    // compare line 0
                      // The preset row scan is the top's: the split starts at row scan 0.
                      LineCompareCase{0x63, false, false, 100, 1},
                      LineCompareCase{0x64, false, false, 101, 1}));

// ---- horizontal pel panning ----

struct PanningCase {
  BYTE value;
  int shift;  // pixels
};

class VgaPelPanningTest : public VgaScanOutTest,
                          public ::testing::WithParamInterface<PanningCase> {};

TEST_P(VgaPelPanningTest, PanningShiftsEachLineLeftInHalfPixels) {
  attribute_write(kPelPanning, GetParam().value);
  const pc::Picture& picture = picture_with_registers_now();
  for (int line : {0, 1, 200, 399}) {
    const int row_start = 80 * (line / 2);
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(index_at(picture, x, line), memory_index(row_start, x + GetParam().shift))
          << "line " << line << ", x " << x;
    }
  }
}

// A 256-colour pixel is two dots: even values shift by whole pixels, an odd
// one by the even value below it.
INSTANTIATE_TEST_SUITE_P(HalfPixels, VgaPelPanningTest,
                         ::testing::Values(PanningCase{0, 0}, PanningCase{2, 1}, PanningCase{4, 2},
                                           PanningCase{6, 3}, PanningCase{3, 1},
                                           PanningCase{7, 3}));

TEST_F(VgaScanOutTest, PixelPanningModeLeavesTheSplitScreenUnpanned) {
  set_line_compare(99, false, false);  // the split starts on line 100
  attribute_write(kPelPanning, 4);
  for (BYTE mode_control : {0x61, 0x41}) {
    attribute_write(kAttributeModeControl, mode_control);
    const bool split_panned = (mode_control & 0x20) == 0;
    const pc::Picture& picture = picture_with_registers_now();
    EXPECT_EQ(index_at(picture, 0, 99), memory_index(80 * 49, 2)) << int{mode_control};
    EXPECT_EQ(index_at(picture, 0, 100), memory_index(0, split_panned ? 2 : 0))
        << int{mode_control};
    EXPECT_EQ(index_at(picture, 319, 399), memory_index(80 * 149, split_panned ? 321 : 319))
        << int{mode_control};
  }
}

TEST_F(VgaScanOutTest, PanningChangedDuringAFrameShiftsTheLinesAfterIt) {
  const std::uint64_t frame = next_frame();
  run_to_line(frame, 150);
  attribute_write(kPelPanning, 2);
  const pc::Picture& picture = picture_of(frame);
  for (int line = 0; line < 400; ++line) {
    ASSERT_EQ(index_at(picture, 0, line), memory_index(80 * (line / 2), line <= 150 ? 0 : 1))
        << "line " << line;
  }
}

// ---- preset row scan and double scanning ----

TEST_F(VgaScanOutTest, PresetRowScanShortensTheFirstRow) {
  // Two scan lines a row: with the row scan starting at 1, row 0 gets one line.
  crtc_write(kPresetRowScan, 1);
  const pc::Picture& picture = picture_with_registers_now();
  EXPECT_EQ(shown_address(picture, 0), 0);
  for (int line = 1; line < 400; ++line) {
    ASSERT_EQ(shown_address(picture, line), 80 * ((line + 1) / 2)) << "line " << line;
  }
}

TEST_F(VgaScanOutTest, DoubleScanRepeatsEveryRowScanLine) {
  // Maximum scan line 1 and double scanning: four lines a row.
  crtc_write(kMaximumScanLine, static_cast<BYTE>(crtc_read(kMaximumScanLine) | 0x80));
  const pc::Picture& picture = picture_with_registers_now();
  for (int line = 0; line < 400; ++line) {
    ASSERT_EQ(shown_address(picture, line), 80 * (line / 4)) << "line " << line;
  }
}

// ---- the start address in each addressing mode ----

struct AddressingCase {
  const char* mode;
  BYTE underline_location;  // bit 6: double-word mode
  BYTE mode_control;        // bit 6: byte mode; bit 5: address wrap select
  WORD start;
  WORD first_cells[2];  // the cells that give pixels 0 to 3 and 4 to 7
};

class VgaAddressingTest : public VgaScanOutTest,
                          public ::testing::WithParamInterface<AddressingCase> {};

TEST_P(VgaAddressingTest, StartAddressReachesTheCellTheCounterAddresses) {
  const AddressingCase& c = GetParam();
  crtc_write(kUnderlineLocation, c.underline_location);
  crtc_write(kModeControl, c.mode_control);
  set_start_address(c.start);
  const pc::Picture& picture = picture_with_registers_now();
  EXPECT_EQ(shown_address(picture, 0, 0), c.first_cells[0]) << c.mode;
  EXPECT_EQ(shown_address(picture, 0, 4), c.first_cells[1]) << c.mode;
  EXPECT_EQ(shown_address(picture, 1, 0), c.first_cells[0]) << c.mode << ", second scan";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VgaAddressingTest,
    ::testing::Values(
        AddressingCase{"byte", 0x00, 0xE3, 0x1235, {0x1235, 0x1236}},
        AddressingCase{"byte, at the top", 0x00, 0xE3, 0xFFFF, {0xFFFF, 0x0000}},
        AddressingCase{"word", 0x00, 0xA3, 0x0101, {0x0202, 0x0204}},
        AddressingCase{"word, bit 13 to bit 0", 0x00, 0x83, 0x2101, {0x4203, 0x4205}},
        AddressingCase{"word, bit 15 to bit 0, bit 13 set", 0x00, 0xA3, 0x2101, {0x4202, 0x4204}},
        AddressingCase{"word, bit 15 to bit 0, bit 15 set", 0x00, 0xA3, 0x8101, {0x0203, 0x0205}},
        AddressingCase{"double word", 0x40, 0xA3, 0x0101, {0x0404, 0x0408}},
        AddressingCase{"double word over byte mode", 0x40, 0xE3, 0x0101, {0x0404, 0x0408}}));

TEST_F(VgaScanOutTest, PelMaskTakesTheBitsOfEveryIndexShown) {
  outportb(0x3C6, 0x3C);
  const pc::Picture& picture = picture_with_registers_now();
  for (int line : {0, 151, 399}) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(index_at(picture, x, line), memory_index(80 * (line / 2), x) & 0x3C)
          << "line " << line << ", x " << x;
    }
  }
}

// ---- timing rules ----

struct FlipCase {
  int line;          // the line of frame f during which the new start address is written
  int frames_later;  // the first frame that shows it is f + frames_later
};

class VgaStartLatchTest : public VgaScanOutTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(VgaStartLatchTest, StartAddressIsTakenAtTheStartOfRetrace) {
  const std::uint64_t frame = next_frame() + 1;
  run_to_line(frame, GetParam().line);
  set_start_address(0x4000);
  // Every frame up to the one that shows the new address shows the old one on
  // every line; from then on every line shows the new one.
  for (std::uint64_t shown = frame; shown <= frame + 3; ++shown) {
    if (Vga::line_start(shown * Vga::kLinesPerFrame + 400) <= machine().now()) continue;
    const bool is_new = shown >= frame + static_cast<std::uint64_t>(GetParam().frames_later);
    const pc::Picture& picture = picture_of(shown);
    for (int line = 0; line < 400; ++line) {
      ASSERT_EQ(shown_address(picture, line), (is_new ? 0x4000 : 0) + 80 * (line / 2))
          << "written at line " << GetParam().line << ", frame f + " << shown - frame << ", line "
          << line;
    }
  }
}

// The latch is at line 412: a flip written at line 411 shows a frame earlier
// than one written at 412.
INSTANTIATE_TEST_SUITE_P(Lines, VgaStartLatchTest,
                         ::testing::Values(FlipCase{0, 1}, FlipCase{200, 1}, FlipCase{399, 1},
                                           FlipCase{400, 1}, FlipCase{411, 1}, FlipCase{412, 2},
                                           FlipCase{448, 2}));

TEST_F(VgaScanOutTest, ClearingThePaletteAddressSourceBlanksTheLinesAfterIt) {
  const std::uint64_t frame = next_frame();
  run_to_line(frame, 100);
  inportb(0x3DA);
  outportb(0x3C0, kAttributeModeControl);  // bit 5 clear: the display goes blank
  run_to_line(frame, 300);
  inportb(0x3DA);
  outportb(0x3C0, 0x20);  // shown again
  const pc::Picture& picture = picture_of(frame);
  for (int line = 0; line < 400; ++line) {
    const bool blank = line > 100 && line <= 300;
    for (int x : {0, 1, 2, 3, 160, 319}) {
      ASSERT_EQ(picture.line_pixel(x, line),
                blank ? 0u : distinct_rgb(memory_index(80 * (line / 2), x)))
          << "line " << line << ", x " << x;
    }
  }
}

// Time of dot `dot` of line `line` of `frame`: dot n since power-on starts at
// n * 40,000,000 / 1007 ps (25.175 MHz), rounded up to a whole picosecond.
Picoseconds dot_time(std::uint64_t frame, int line, int dot) {
  const Wide n =
      (static_cast<Wide>(frame) * 449 + static_cast<Wide>(line)) * 800 + static_cast<Wide>(dot);
  return static_cast<Picoseconds>((n * 40'000'000 + 1006) / 1007);
}

TEST_F(VgaScanOutTest, DisplayEnableEndsAtDot640OfEachDisplayedLine) {
  // Frames near power-on and hours later.
  for (std::uint64_t frame : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{1'000'003}}) {
    for (int line : {0, 1, 200, 398, 399}) {
      const Picoseconds edge = dot_time(frame, line, 640);
      EXPECT_EQ(vga().input_status(edge - 1) & 1, 0) << frame << ":" << line << " dot 639";
      EXPECT_EQ(vga().input_status(edge) & 1, 1) << frame << ":" << line << " dot 640";
      EXPECT_EQ(vga().input_status(dot_time(frame, line, 655)) & 1, 1) << frame << ":" << line;
      EXPECT_EQ(vga().input_status(dot_time(frame, line, 799)) & 1, 1) << frame << ":" << line;
      EXPECT_EQ(vga().input_status(dot_time(frame, line, 0)) & 1, 0) << frame << ":" << line;
    }
    EXPECT_EQ(vga().input_status(dot_time(frame, 400, 0) - 1) & 1, 1);
    EXPECT_EQ(vga().input_status(dot_time(frame, 400, 0)) & 9, 1);
  }
}

TEST_F(VgaScanOutTest, StatusReadsFollowTheExactDotClock) {
  // The status at any time is that of the dot begun then: floor(t * 1007 / 40,000,000)
  // dots since power-on, 800 a line, 449 lines a frame.
  std::mt19937_64 random(12345);
  for (Picoseconds base : {Picoseconds{0}, Vga::frame_start(5), Vga::frame_start(123'456'789)}) {
    for (int i = 0; i < 20000; ++i) {
      const Picoseconds t = base + random() % (3 * Vga::frame_start(1));
      const auto dots = static_cast<std::uint64_t>(static_cast<Wide>(t) * 1007 / 40'000'000);
      const int line = static_cast<int>(dots / 800 % 449);
      const int dot = static_cast<int>(dots % 800);
      const int expected = (line == 412 || line == 413 ? 8 : 0) | (line >= 400 || dot >= 640);
      ASSERT_EQ(vga().input_status(t), expected)
          << "t " << t << ", line " << line << ", dot " << dot;
    }
  }
}

TEST_F(VgaScanOutTest, RetraceEdgesStayExactFrameAfterFrame) {
  // Read in time order over 3000 frames, as a program polls: each frame's
  // timing follows from the one before, and every edge stays on its picosecond.
  for (std::uint64_t frame = 1; frame <= 3000; ++frame) {
    const Picoseconds rise = dot_time(frame, 412, 0), fall = dot_time(frame, 414, 0);
    ASSERT_EQ(vga().input_status(dot_time(frame, 0, 0)), 0) << frame;
    ASSERT_EQ(vga().input_status(rise - 1), 1) << frame;
    ASSERT_EQ(vga().input_status(rise), 9) << frame;
    ASSERT_EQ(vga().input_status(fall - 1), 9) << frame;
    ASSERT_EQ(vga().input_status(fall), 1) << frame;
    ASSERT_EQ(vga().input_status(dot_time(frame + 1, 0, 0) - 1), 1) << frame;
  }
  // The machine's own frames follow the same times.
  const std::uint64_t frame = next_frame();
  machine().run_until_frame_finished(frame + 2);
  EXPECT_EQ(machine().now(), dot_time(frame + 2, 400, 0));
}

// ---- pictures only when someone looks ----

TEST_F(VgaScanOutTest, AFramesPictureIsMadeOnlyWhenAskedForAndOnce) {
  const std::uint64_t before = vga().picture_conversions();
  const std::uint64_t frame = next_frame();
  machine().run_until_frame_finished(frame + 4);
  EXPECT_EQ(vga().picture_conversions(), before) << "five frames nobody looked at";
  const pc::Picture& first = vga().picture();
  EXPECT_EQ(vga().picture_conversions(), before + 1);
  const pc::Picture& again = vga().picture();
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(vga().picture_conversions(), before + 1) << "asked twice, made once";
  machine().run_until_frame_finished(frame + 5);
  vga().picture();
  EXPECT_EQ(vga().picture_conversions(), before + 2);
}

// Looks at every other frame, and keeps what it saw of each.
class EveryOtherFrame : public pc::FrontEnd {
 public:
  bool looks_at(std::uint64_t frame) const override { return frame % 2 == 0; }
  void frame_finished(pc::Machine&, std::uint64_t frame, const pc::ScannedFrame& scanned) override {
    kept[frame] = scanned.kept();
    if (scanned.kept()) pictures[frame] = scanned.rgb();
  }
  std::map<std::uint64_t, bool> kept;
  std::map<std::uint64_t, pc::Picture> pictures;
};

TEST_F(VgaScanOutTest, OnlyTheFramesAFrontEndLooksAtAreKeptAndTheirPicturesAreWhole) {
  // From the end of the frame under way: the next one starts with the front end there.
  machine().run_until_frame_finished(machine().frames_finished());
  EveryOtherFrame front_end;
  machine().attach_front_end(&front_end);
  const std::uint64_t frame = next_frame();
  const std::uint64_t before = vga().picture_conversions();
  // During each frame, at line 100: colour 128 becomes a blue of the frame's
  // own, and the page shown from the next frame on moves on by a row.
  const auto blue = [frame](std::uint64_t f) { return static_cast<BYTE>(1 + (f - frame)); };
  for (std::uint64_t f = frame; f < frame + 6; ++f) {
    run_to_line(f, 100);
    outportb(0x3C8, 128);
    for (BYTE c : {BYTE{0}, BYTE{0}, blue(f)}) outportb(0x3C9, c);
    set_start_address(static_cast<WORD>(80 * (f - frame + 1)));
    machine().run_until_frame_finished(f);
  }
  machine().attach_front_end(nullptr);
  EXPECT_EQ(vga().picture_conversions() - before, 3u);
  for (std::uint64_t f = frame; f < frame + 6; ++f) {
    ASSERT_EQ(front_end.kept.at(f), f % 2 == 0) << f;
    if (f % 2 != 0) continue;
    const pc::Picture& picture = front_end.pictures.at(f);
    const int start = static_cast<int>(80 * (f - frame));
    const std::uint32_t earlier_blue = pc::dac_to_8bit(f == frame ? 0 : blue(f - 1));
    for (int line = 0; line < 400; ++line) {
      for (int x = 0; x < 8; ++x) {
        const int index = memory_index(start + 80 * (line / 2), x);
        const std::uint32_t expected = index != 128 ? distinct_rgb(index)
                                       : line <= 100
                                           ? (f == frame ? distinct_rgb(128) : earlier_blue)
                                           : pc::dac_to_8bit(blue(f));
        ASSERT_EQ(picture.line_pixel(x, line), expected)
            << "frame f + " << f - frame << ", line " << line << ", x " << x;
      }
    }
  }
}

// Colour 0 changes during each of the lines of one frame, to blue, then green.
struct DacChangeCase {
  const char* name;
  std::vector<int> lines;
};

class VgaDacChangeTest : public VgaScanOutTest,
                         public ::testing::WithParamInterface<DacChangeCase> {};

TEST_P(VgaDacChangeTest, DacChangedDuringAFrameRecoloursExactlyTheLinesAfterIt) {
  // The line during which colour 0 is written still shows the old colour,
  // every line after it the new.
  crtc_write(kOffset, 0);  // every line shows the cells at address 0
  const std::vector<int>& lines = GetParam().lines;
  const std::uint32_t colours[3] = {0u, 0x0000FFu, 0x00FF00u};
  const BYTE dac[2][3] = {{0, 0, 63}, {0, 63, 0}};
  const std::uint64_t frame = next_frame();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    run_to_line(frame, lines[k]);
    outportb(0x3C8, 0);
    for (BYTE c : dac[k]) outportb(0x3C9, c);
  }
  const pc::Picture& picture = picture_of(frame);
  for (int line = 0; line < 400; ++line) {
    int changes = 0;
    for (int written : lines) changes += line > written;
    ASSERT_EQ(picture.line_pixel(0, line), colours[changes]) << "line " << line;
    ASSERT_EQ(index_at(picture, 2, line), 3) << "other colours keep theirs, line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, VgaDacChangeTest,
                         ::testing::Values(DacChangeCase{"lines_100_and_250", {100, 250}},
                                           DacChangeCase{"line_300", {300}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(VgaScanOutTest, VideoMemoryWrittenDuringAFrameShowsFromTheNextLine) {
  // A line is scanned at its start: a write during line 300 shows from line 301.
  const std::uint64_t frame = next_frame();
  run_to_line(frame, 300);
  vga().set_plane_byte(0, 80 * 150, 0x77);
  vga().set_plane_byte(0, 80 * 10, 0x66);
  const pc::Picture& picture = picture_of(frame);
  EXPECT_EQ(index_at(picture, 0, 300), (80 * 150) & 0xFF);
  EXPECT_EQ(index_at(picture, 0, 301), 0x77);
  EXPECT_EQ(index_at(picture, 0, 20), (80 * 10) & 0xFF)
      << "rows scanned before keep what they showed";
}

struct ProcessorWriteCase {
  const char* name;
  BYTE map_mask;
  int line;  // the write comes during this line, to the row that line shows
};

class VgaProcessorWriteTest : public VgaScanOutTest,
                              public ::testing::WithParamInterface<ProcessorWriteCase> {};

// A drawing loop's write through the processor's window, its planes selected
// by a word write while lines are due: those lines show what memory held.
TEST_P(VgaProcessorWriteTest, AWriteAfterAPlaneSelectShowsFromTheNextLine) {
  const ProcessorWriteCase& c = GetParam();
  const std::uint64_t frame = next_frame();
  const auto row = static_cast<WORD>(80 * (c.line / 2));
  const int before = memory_index(row, 0);
  run_to_line(frame, c.line);
  outport(0x3C4, static_cast<WORD>(0x02 | c.map_mask << 8));
  video_write(row, 0x77);
  video_write(80 * 10, 0x66);
  const pc::Picture& picture = picture_of(frame);
  EXPECT_EQ(index_at(picture, 0, c.line), before);
  EXPECT_EQ(index_at(picture, 0, c.line + 1), 0x77);
  EXPECT_EQ(index_at(picture, 0, 20), 80 * 10 & 0xFF)
      << "rows scanned before keep what they showed";
}

INSTANTIATE_TEST_SUITE_P(MapMasks, VgaProcessorWriteTest,
                         ::testing::Values(ProcessorWriteCase{"one_plane", 0x01, 300},
                                           ProcessorWriteCase{"all_planes", 0x0F, 200}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
