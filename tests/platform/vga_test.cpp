// The VGA at register level: planes, latches, the DAC, input status timing,
// the start address latch and scanline-timed output.
#include "lib/VGA.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;
using pc::Vga;

class VgaTest : public test_support::MachineTest {
 protected:
  // Mode 13h, then unchained as the tweaked mode does it.
  void enter_planar_mode() { set_graphics_mode(); }
};

TEST_F(VgaTest, MapMaskSelectsThePlanesAByteIsWrittenTo) {
  enter_planar_mode();
  outport(0x3C4, 0x0502);  // map mask 05h: planes 0 and 2
  video_write(0x1234, 0xAB);
  EXPECT_EQ(vga().plane_byte(0, 0x1234), 0xAB);
  EXPECT_EQ(vga().plane_byte(1, 0x1234), 0x00);
  EXPECT_EQ(vga().plane_byte(2, 0x1234), 0xAB);
  EXPECT_EQ(vga().plane_byte(3, 0x1234), 0x00);
}

TEST_F(VgaTest, ReadsFollowTheReadMapSelect) {
  enter_planar_mode();
  for (int plane = 0; plane < 4; ++plane) vga().set_plane_byte(plane, 0x0100, 0x10 + plane);
  for (int plane = 0; plane < 4; ++plane) {
    outport(0x3CE, static_cast<WORD>(0x04 | plane << 8));
    EXPECT_EQ(video_read(0x0100), 0x10 + plane) << "plane " << plane;
  }
}

TEST_F(VgaTest, BitMaskTakesUnmaskedBitsFromTheLatches) {
  enter_planar_mode();
  for (int plane = 0; plane < 4; ++plane) vga().set_plane_byte(plane, 0x0200, 0xF0);
  video_read(0x0200);      // loads all four latches
  outport(0x3CE, 0x0F08);  // bit mask 0Fh
  video_write(0x0300, 0x55);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(vga().plane_byte(plane, 0x0300), 0xF5);
  outport(0x3CE, 0xFF08);
}

// A read in chain-4 mode loads the latches as a planar read does, so a write
// after unchaining takes the bits the bit mask keeps from them.
TEST_F(VgaTest, ChainedReadLoadsTheLatchesThatALaterPlanarWriteUses) {
  REGS Regs;
  Regs.ax = 0x0013;
  int86(0x10, &Regs, &Regs);
  ASSERT_TRUE(vga().chained());
  for (int plane = 0; plane < 4; ++plane) vga().set_plane_byte(plane, 0x0200, 0xF0);
  outport(0x3CE, 0x0F08);  // bit mask 0Fh
  video_read(0x0201);      // chained: plane 1 of cell 0200h, all four latches loaded
  outport(0x3C4, 0x0604);  // memory mode: chain-4 off, odd/even disable on
  ASSERT_FALSE(vga().chained());
  video_write(0x0300, 0x05);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(vga().plane_byte(plane, 0x0300), 0xF5) << plane;
  outport(0x3CE, 0xFF08);
}

// The inspection calls take the plane number as the read map select does: its
// low two bits, so plane 5 is plane 1 and no number reaches past the four planes.
TEST_F(VgaTest, PlaneNumbersAboveThreeTakeTheirLowTwoBits) {
  enter_planar_mode();
  for (int plane = 0; plane < 4; ++plane) vga().set_plane_byte(plane, 0x0400, 0x20 + plane);
  for (int plane : {4, 5, 6, 7, 8, 31, 32, 33, 255, 1000, -1}) {
    SCOPED_TRACE(plane);
    EXPECT_EQ(vga().plane_byte(plane, 0x0400), 0x20 + (plane & 3));
    vga().set_plane_byte(plane, 0x0401, static_cast<BYTE>(plane));
    for (int other = 0; other < 4; ++other) {
      const BYTE expected = other == (plane & 3) ? static_cast<BYTE>(plane) : 0;
      EXPECT_EQ(vga().plane_byte(other, 0x0401), expected) << "plane " << other;
    }
    vga().set_plane_byte(plane, 0x0401, 0);
  }
}

TEST_F(VgaTest, WordWriteToAnIndexPortSetsIndexAndValue) {
  outport(0x3C4, 0x0A02);
  EXPECT_EQ(vga().sequencer(2), 0x0A);
  EXPECT_EQ(inportb(0x3C4), 0x02);
  outport(0x3D4, 0x5A0C);
  EXPECT_EQ(vga().crtc(0x0C), 0x5A);
  EXPECT_EQ(inportb(0x3D4), 0x0C);
  outport(0x3CE, 0x0304);
  EXPECT_EQ(vga().graphics(4), 0x03);
}

TEST_F(VgaTest, DacIndexesStepAfterEveryThirdByteAndKeepSixBits) {
  outportb(0x3C8, 10);
  const BYTE written[6] = {0x3F, 0x40, 0xFF, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    outportb(0x3C9, written[i]);
    EXPECT_EQ(vga().dac_write_index(), 10 + (i + 1) / 3) << "after byte " << i;
  }
  EXPECT_EQ(vga().dac(10, 0), 0x3F);
  EXPECT_EQ(vga().dac(10, 1), 0x00);  // 40h keeps its low 6 bits
  EXPECT_EQ(vga().dac(10, 2), 0x3F);
  EXPECT_EQ(vga().dac(11, 2), 3);

  outportb(0x3C7, 10);
  BYTE read[6];
  for (int i = 0; i < 6; ++i) {
    read[i] = inportb(0x3C9);
    EXPECT_EQ(vga().dac_read_index(), 10 + (i + 1) / 3) << "after byte " << i;
  }
  const BYTE expected[6] = {0x3F, 0x00, 0x3F, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], expected[i]) << i;
}

TEST_F(VgaTest, DacIndexWrapsFrom255To0) {
  outportb(0x3C8, 255);
  for (int i = 0; i < 6; ++i) outportb(0x3C9, 7);
  EXPECT_EQ(vga().dac(255, 0), 7);
  EXPECT_EQ(vga().dac(0, 2), 7);
  EXPECT_EQ(vga().dac_write_index(), 1);
}

TEST_F(VgaTest, ReadingInputStatusResetsTheAttributeFlipFlop) {
  inportb(0x3DA);
  outportb(0x3C0, 0x30);  // index 10h, display on: the flip-flop now expects data
  EXPECT_FALSE(vga().attribute_expects_index());
  inportb(0x3DA);
  EXPECT_TRUE(vga().attribute_expects_index());
  outportb(0x3C0, 0x33);  // taken as an index again, not as data for 10h
  EXPECT_EQ(vga().attribute_index(), 0x33);
  outportb(0x3C0, 0x00);
  EXPECT_EQ(vga().attribute(0x13), 0x00);
}

TEST_F(VgaTest, RetraceBitIsSetForTwoLinesOncePerFrame) {
  // Sample bit 3 at every port read (1 us apart) over three frames.
  std::vector<Picoseconds> rises, falls;
  bool previous = (inportb(0x3DA) & 8) != 0;
  while (machine().now() < 3 * Vga::frame_start(1)) {
    bool now_set = (inportb(0x3DA) & 8) != 0;
    if (now_set && !previous) rises.push_back(machine().now());
    if (!now_set && previous) falls.push_back(machine().now());
    previous = now_set;
  }
  ASSERT_EQ(rises.size(), 3u);
  ASSERT_EQ(falls.size(), 3u);
  const double line_us = 800.0 / 25.175;
  const double frame_us = 449 * line_us;  // 14.268 ms
  for (int k = 0; k < 3; ++k) {
    double rise_us = rises[k] / 1e6, fall_us = falls[k] / 1e6;
    EXPECT_NEAR(rise_us, k * frame_us + 412 * line_us, 1.01);
    EXPECT_NEAR(fall_us - rise_us, 2 * line_us, 1.01);
  }
  // One retrace to the next, as measured: 14.268 ms, 70.086 Hz.
  for (int k = 1; k < 3; ++k) EXPECT_NEAR((rises[k] - rises[k - 1]) / 1e6, 14268.1, 1.01) << k;
}

TEST_F(VgaTest, DisplayEnableBitFollowsBlankingAndBottomLines) {
  run_to_line(0, 100);
  EXPECT_EQ(vga().input_status(machine().now()) & 1, 0);  // dot 0 of a displayed line
  EXPECT_EQ(vga().input_status(machine().now() + Vga::line_start(1) * 700 / 800) & 1, 1);
  run_to_line(0, 405);
  EXPECT_EQ(vga().input_status(machine().now()) & 9, 1);  // below the picture, no retrace
}

TEST_F(VgaTest, StartAddressWrittenDuringAFrameIsShownFromTheNextFrame) {
  enter_planar_mode();
  outportb(0x3C8, 1);
  for (BYTE c : {63, 0, 0}) outportb(0x3C9, c);  // colour 1 red
  // Page 1 (offset 4000h) all colour 1; page 0 stays colour 0.
  WORD wSaved = wVideo_Offset;
  wVideo_Offset = 0x4000;
  clear_screen(1);
  wVideo_Offset = wSaved;
  const std::uint64_t frame = machine().frames_finished() + 1;
  run_to_line(frame, 100);
  set_display_offset(0x4000);
  machine().run_until_frame_finished(frame);
  EXPECT_EQ(vga().picture().at(10, 199), 0u) << "frame of the write still shows page 0";
  machine().run_until_frame_finished(frame + 1);
  EXPECT_EQ(vga().picture().at(10, 0), 0xFF0000u) << "next frame shows page 1";
}

TEST_F(VgaTest, ChainedModeSpreadsConsecutiveAddressesOverThePlanes) {
  REGS Regs;
  Regs.ax = 0x0013;
  int86(0x10, &Regs, &Regs);
  ASSERT_TRUE(vga().chained());
  for (WORD w = 0; w < 8; ++w) video_write(static_cast<WORD>(320 + w), static_cast<BYTE>(w + 1));
  for (WORD w = 0; w < 8; ++w) {
    EXPECT_EQ(vga().plane_byte(w & 3, static_cast<WORD>((320 + w) & 0xFFFC)), w + 1);
  }
  // Mode 13h shows address 320 + x at pixel (x, 1), colour 1 of the BIOS palette is blue.
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  EXPECT_EQ(vga().picture().at(0, 1), 0x0000AAu);
}

TEST_F(VgaTest, TextModeUnmapsTheGraphicsWindow) {
  video_write(0x0010, 0x99);  // power-on: text mode, nothing at A000h
  EXPECT_EQ(video_read(0x0010), 0xFF);
  for (int plane = 2; plane < 4; ++plane) EXPECT_EQ(vga().plane_byte(plane, 0x0010), 0);
}

}  // namespace
