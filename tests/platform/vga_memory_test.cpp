// The VGA's graphics controller as a program sees it through video memory:
// write modes 0 to 3, set/reset, the data rotate, the logical functions, the
// bit mask and the latches, read modes 0 and 1, and the chained, odd/even and
// unmapped ways in which processor addresses reach the planes. Every result
// is what the program reads back through the read map select.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

// Graphics controller registers, as the chip's documentation numbers them.
constexpr BYTE kSetReset = 0x00;
constexpr BYTE kEnableSetReset = 0x01;
constexpr BYTE kColorCompare = 0x02;
constexpr BYTE kDataRotate = 0x03;  // bits 0-2 the count, bits 3-4 the function
constexpr BYTE kReadMapSelect = 0x04;
constexpr BYTE kGraphicsMode = 0x05;  // bits 0-1 write mode, bit 3 read mode, bit 4 odd/even
constexpr BYTE kMiscellaneous = 0x06;
constexpr BYTE kColorDontCare = 0x07;
constexpr BYTE kBitMask = 0x08;
// Sequencer registers.
constexpr BYTE kMapMask = 0x02;
constexpr BYTE kMemoryMode = 0x04;  // bit 2 odd/even disable, bit 3 chain-4

constexpr BYTE kAnd = 1 << 3, kOr = 2 << 3, kXor = 3 << 3;

using Planes = std::array<BYTE, 4>;

class VgaMemoryTest : public test_support::MachineTest {
 protected:
  VgaMemoryTest() { set_graphics_mode(); }

  void graphics(BYTE index, BYTE value) { outport(0x3CE, static_cast<WORD>(index | value << 8)); }
  void sequencer(BYTE index, BYTE value) { outport(0x3C4, static_cast<WORD>(index | value << 8)); }
  BYTE read_graphics(BYTE index) {
    outportb(0x3CE, index);
    return inportb(0x3CF);
  }

  // Stores `planes` at an unchained offset as a program does: one write per
  // plane through the map mask, in write mode 0 with nothing else enabled.
  void put(WORD offset, const Planes& planes) {
    const BYTE mode = read_graphics(kGraphicsMode);
    graphics(kGraphicsMode, mode & 0xF4);
    for (int plane = 0; plane < 4; ++plane) {
      sequencer(kMapMask, static_cast<BYTE>(1 << plane));
      video_write(offset, planes[plane]);
    }
    sequencer(kMapMask, 0x0F);
    graphics(kGraphicsMode, mode);
  }
  // The four planes at an unchained offset as a program reads them back: the
  // read map select at each plane in read mode 0. The latches are loaded from
  // `offset` afterwards.
  Planes get(WORD offset) {
    const BYTE mode = read_graphics(kGraphicsMode);
    graphics(kGraphicsMode, mode & 0xF7);
    Planes planes{};
    for (int plane = 0; plane < 4; ++plane) {
      graphics(kReadMapSelect, static_cast<BYTE>(plane));
      planes[plane] = video_read(offset);
    }
    graphics(kReadMapSelect, 0);
    graphics(kGraphicsMode, mode);
    return planes;
  }
  // Loads the latches with `planes` (stored at a scratch offset, read back).
  void load_latches(const Planes& planes) {
    put(kScratch, planes);
    video_read(kScratch);
  }

  static constexpr WORD kScratch = 0xFFF0;
  static constexpr WORD kTarget = 0x0123;
};

// ---- write mode 0 ----

TEST_F(VgaMemoryTest, SetResetGivesTheEnabledPlanesTheirColourBit) {
  graphics(kSetReset, 0x09);        // planes 0 and 3 set, 1 and 2 clear
  graphics(kEnableSetReset, 0x05);  // for planes 0 and 2 only
  video_write(kTarget, 0xA5);
  EXPECT_EQ(get(kTarget), (Planes{0xFF, 0xA5, 0x00, 0xA5}));
  graphics(kEnableSetReset, 0x00);
  video_write(kTarget, 0x3C);
  EXPECT_EQ(get(kTarget), (Planes{0x3C, 0x3C, 0x3C, 0x3C})) << "set/reset disabled";
}

TEST_F(VgaMemoryTest, SetResetGoesThroughTheBitMaskAndTheMapMask) {
  load_latches({0x11, 0x22, 0x33, 0x44});
  graphics(kSetReset, 0x0F);
  graphics(kEnableSetReset, 0x03);
  graphics(kBitMask, 0xF0);
  sequencer(kMapMask, 0x07);
  video_write(kTarget, 0x06);
  sequencer(kMapMask, 0x0F);
  graphics(kBitMask, 0xFF);
  // Planes 0 and 1 set/reset (FFh), plane 2 the byte, each masked by F0h over
  // its latch; plane 3 not written.
  EXPECT_EQ(get(kTarget), (Planes{0xF1, 0xF2, 0x03, 0x00}));
}

struct OnePlaneCase {
  const char* name;
  BYTE set_reset, enable_set_reset, bit_mask, mode, data_rotate;
  BYTE stored;  // in plane 2 of a byte 5Ah written over latches 0Fh
};

class OnePlaneTest : public VgaMemoryTest, public ::testing::WithParamInterface<OnePlaneCase> {};

// A drawing loop's write, the whole byte into one plane, and the same map
// mask with the registers that change what the plane gets.
TEST_P(OnePlaneTest, AWriteToOnePlaneTakesEveryRegister) {
  const OnePlaneCase& c = GetParam();
  load_latches({0x0F, 0x0F, 0x0F, 0x0F});
  graphics(kSetReset, c.set_reset);
  graphics(kEnableSetReset, c.enable_set_reset);
  graphics(kBitMask, c.bit_mask);
  graphics(kGraphicsMode, static_cast<BYTE>((read_graphics(kGraphicsMode) & 0xFC) | c.mode));
  graphics(kDataRotate, c.data_rotate);
  sequencer(kMapMask, 0x04);
  video_write(kTarget, 0x5A);
  sequencer(kMapMask, 0x0F);
  graphics(kDataRotate, 0);
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  graphics(kBitMask, 0xFF);
  graphics(kEnableSetReset, 0x00);
  EXPECT_EQ(get(kTarget), (Planes{0x00, 0x00, c.stored, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(
    Registers, OnePlaneTest,
    ::testing::Values(OnePlaneCase{"byte", 0x00, 0x00, 0xFF, 0, 0, 0x5A},
                      OnePlaneCase{"set_reset_on_the_plane", 0x00, 0x04, 0xFF, 0, 0, 0x00},
                      OnePlaneCase{"set_reset_on_another_plane", 0x0F, 0x01, 0xFF, 0, 0, 0x5A},
                      OnePlaneCase{"bit_mask", 0x00, 0x00, 0xF0, 0, 0, 0x5F},
                      OnePlaneCase{"write_mode_1", 0x00, 0x00, 0xFF, 1, 0, 0x0F},
                      OnePlaneCase{"rotate", 0x00, 0x00, 0xFF, 0, 4, 0xA5},
                      OnePlaneCase{"function_and", 0x00, 0x00, 0xFF, 0, kAnd, 0x0A},
                      OnePlaneCase{"function_xor", 0x00, 0x00, 0xFF, 0, kXor, 0x55}),
    [](const auto& test) { return std::string(test.param.name); });

struct RotateCase {
  BYTE count;
  BYTE value;
  BYTE stored;
};

class DataRotateTest : public VgaMemoryTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(DataRotateTest, RotatesTheByteRightBeforeItIsStored) {
  const RotateCase& c = GetParam();
  graphics(kDataRotate, c.count);
  video_write(kTarget, c.value);
  graphics(kDataRotate, 0);
  EXPECT_EQ(get(kTarget), (Planes{c.stored, c.stored, c.stored, c.stored}));
}

INSTANTIATE_TEST_SUITE_P(Counts, DataRotateTest,
                         ::testing::Values(RotateCase{0, 0x81, 0x81}, RotateCase{1, 0x81, 0xC0},
                                           RotateCase{3, 0x01, 0x20}, RotateCase{4, 0xA7, 0x7A},
                                           RotateCase{7, 0x81, 0x03}));

TEST_F(VgaMemoryTest, SetResetPlanesAreNotRotated) {
  load_latches({0x00, 0x00, 0x00, 0x00});
  graphics(kSetReset, 0x01);
  graphics(kEnableSetReset, 0x01);
  graphics(kDataRotate, 0x02);
  graphics(kBitMask, 0x0F);
  video_write(kTarget, 0x0C);
  graphics(kDataRotate, 0x00);
  graphics(kEnableSetReset, 0x00);
  graphics(kBitMask, 0xFF);
  EXPECT_EQ(get(kTarget), (Planes{0x0F, 0x03, 0x03, 0x03}));
}

struct FunctionCase {
  const char* name;
  BYTE function;
  BYTE stored;  // of byte 3Ch with latches F0h, bit mask FFh
};

class FunctionSelectTest : public VgaMemoryTest,
                           public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(FunctionSelectTest, CombinesTheByteWithTheLatches) {
  const FunctionCase& c = GetParam();
  load_latches({0xF0, 0xF0, 0xF0, 0xF0});
  graphics(kDataRotate, c.function);
  video_write(kTarget, 0x3C);
  graphics(kDataRotate, 0);
  EXPECT_EQ(get(kTarget), (Planes{c.stored, c.stored, c.stored, c.stored}));
}

INSTANTIATE_TEST_SUITE_P(Functions, FunctionSelectTest,
                         ::testing::Values(FunctionCase{"replace", 0, 0x3C},
                                           FunctionCase{"and", kAnd, 0x30},
                                           FunctionCase{"or", kOr, 0xFC},
                                           FunctionCase{"xor", kXor, 0xCC}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(VgaMemoryTest, BitMaskChoosesBetweenTheFunctionAndTheLatches) {
  load_latches({0xF0, 0x0F, 0xFF, 0x00});
  graphics(kDataRotate, kXor);
  graphics(kBitMask, 0x3C);
  video_write(kTarget, 0xFF);
  graphics(kDataRotate, 0);
  graphics(kBitMask, 0xFF);
  // Inside 3Ch the latch inverted, outside it the latch as it was.
  EXPECT_EQ(get(kTarget), (Planes{0xCC, 0x33, 0xC3, 0x3C}));
}

TEST_F(VgaMemoryTest, RotateAndFunctionTogether) {
  load_latches({0x0F, 0x0F, 0x0F, 0x0F});
  graphics(kDataRotate, static_cast<BYTE>(kOr | 4));
  video_write(kTarget, 0x01);  // rotated to 10h
  graphics(kDataRotate, 0);
  EXPECT_EQ(get(kTarget), (Planes{0x1F, 0x1F, 0x1F, 0x1F}));
}

// ---- the latches ----

TEST_F(VgaMemoryTest, EveryReadReloadsTheLatchesTheBitMaskKeeps) {
  put(0x0010, {0xA0, 0xB0, 0xC0, 0xD0});
  put(0x0020, {0x10, 0x20, 0x30, 0x40});
  // The bit mask is set before the reads, so each read alone must bring its
  // latches to the write after it.
  graphics(kBitMask, 0x0F);
  video_read(0x0010);
  video_write(0x0100, 0x05);
  video_read(0x0020);
  video_write(0x0101, 0x06);
  graphics(kBitMask, 0xFF);
  EXPECT_EQ(get(0x0100), (Planes{0xA5, 0xB5, 0xC5, 0xD5}));
  EXPECT_EQ(get(0x0101), (Planes{0x16, 0x26, 0x36, 0x46}));
}

TEST_F(VgaMemoryTest, WritesLeaveTheLatchesAsTheLastReadLoadedThem) {
  load_latches({0x12, 0x34, 0x56, 0x78});
  graphics(kBitMask, 0x00);
  video_write(0x0200, 0xFF);  // every bit from the latches
  video_write(0x0201, 0x00);
  graphics(kBitMask, 0xFF);
  EXPECT_EQ(get(0x0200), (Planes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(get(0x0201), (Planes{0x12, 0x34, 0x56, 0x78}));
}

// ---- write mode 1 ----

TEST_F(VgaMemoryTest, WriteModeOneCopiesAllFourPlanesThroughTheLatches) {
  const Planes source[3] = {{1, 2, 3, 4}, {0x55, 0xAA, 0x0F, 0xF0}, {9, 8, 7, 6}};
  for (WORD i = 0; i < 3; ++i) put(static_cast<WORD>(0x4000 + i), source[i]);
  graphics(kGraphicsMode, static_cast<BYTE>((read_graphics(kGraphicsMode) & 0xFC) | 1));
  // Rotate, function, set/reset and bit mask take no part.
  graphics(kDataRotate, static_cast<BYTE>(kXor | 3));
  graphics(kEnableSetReset, 0x0F);
  graphics(kBitMask, 0x3C);
  for (WORD i = 0; i < 3; ++i) {
    video_read(static_cast<WORD>(0x4000 + i));
    video_write(static_cast<WORD>(0x0000 + i), 0x5A);
  }
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  graphics(kDataRotate, 0);
  graphics(kEnableSetReset, 0);
  graphics(kBitMask, 0xFF);
  for (WORD i = 0; i < 3; ++i) EXPECT_EQ(get(i), source[i]) << "byte " << i;
}

TEST_F(VgaMemoryTest, WriteModeOneStoresOnlyThePlanesOfTheMapMask) {
  put(0x4000, {1, 2, 3, 4});
  put(0x0000, {0xEE, 0xEE, 0xEE, 0xEE});
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 1));
  video_read(0x4000);
  sequencer(kMapMask, 0x06);
  video_write(0x0000, 0);
  sequencer(kMapMask, 0x0F);
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  EXPECT_EQ(get(0x0000), (Planes{0xEE, 2, 3, 0xEE}));
}

// ---- write modes 2 and 3 ----

TEST_F(VgaMemoryTest, WriteModeTwoSpreadsTheLowFourBitsOverThePlanes) {
  load_latches({0x00, 0xFF, 0x00, 0xFF});
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 2));
  graphics(kBitMask, 0x81);
  graphics(kDataRotate, 0x03);  // the rotate takes no part in write mode 2
  video_write(kTarget, 0xF5);   // colour 5: planes 0 and 2
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  graphics(kBitMask, 0xFF);
  graphics(kDataRotate, 0x00);
  EXPECT_EQ(get(kTarget), (Planes{0x81, 0x7E, 0x81, 0x7E}));
}

TEST_F(VgaMemoryTest, WriteModeTwoTakesTheFunction) {
  load_latches({0xFF, 0xFF, 0x0F, 0x0F});
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 2));
  graphics(kDataRotate, kAnd);
  video_write(kTarget, 0x06);  // planes 1 and 2 FFh, planes 0 and 3 00h
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  graphics(kDataRotate, 0);
  EXPECT_EQ(get(kTarget), (Planes{0x00, 0xFF, 0x0F, 0x00}));
}

TEST_F(VgaMemoryTest, WriteModeThreeMasksTheSetResetColourWithTheRotatedByte) {
  load_latches({0x00, 0x00, 0xFF, 0xFF});
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 3));
  graphics(kSetReset, 0x06);        // colour 6: planes 1 and 2
  graphics(kEnableSetReset, 0x00);  // not needed in write mode 3
  graphics(kBitMask, 0xF0);
  graphics(kDataRotate, 0x02);
  video_write(kTarget, 0x4B);  // rotated to D2h, masked to D0h
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  graphics(kBitMask, 0xFF);
  graphics(kDataRotate, 0x00);
  EXPECT_EQ(get(kTarget), (Planes{0x00, 0xD0, 0xFF, 0x2F}));
}

// ---- read mode 1 ----

struct CompareCase {
  BYTE compare;
  BYTE dont_care;
  BYTE result;
};

class ColourCompareTest : public VgaMemoryTest,
                          public ::testing::WithParamInterface<CompareCase> {};

TEST_P(ColourCompareTest, SetsTheBitsWhosePixelHasTheColour) {
  // Bit i of the byte is pixel i; pixel colours 0, 1, ..., 7 from bit 7 down:
  // bit 7 colour 0, bit 6 colour 1, ..., bit 0 colour 7; plane 3 clear.
  put(0x0400, {0x55, 0x33, 0x0F, 0x00});
  const CompareCase& c = GetParam();
  graphics(kColorCompare, c.compare);
  graphics(kColorDontCare, c.dont_care);
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 0x08));
  EXPECT_EQ(video_read(0x0400), c.result);
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xF7);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColourCompareTest,
    ::testing::Values(CompareCase{0x00, 0x0F, 0x80},  // colour 0: bit 7 only
                      CompareCase{0x07, 0x0F, 0x01},  // colour 7: bit 0
                      CompareCase{0x05, 0x0F, 0x04},  // colour 5: bit 2
                      CompareCase{0x0D, 0x0F, 0x00},  // colour 13: no pixel
                      CompareCase{0x0D, 0x07, 0x04},  // plane 3 ignored: colour 5
                      CompareCase{0x01, 0x01, 0x55},  // plane 0 alone: the odd colours
                      CompareCase{0x0A, 0x00, 0xFF}));

TEST_F(VgaMemoryTest, ReadModeOneLoadsTheLatchesAsReadModeZeroDoes) {
  put(0x0500, {0x01, 0x02, 0x03, 0x04});
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 0x08));
  video_read(0x0500);
  graphics(kGraphicsMode, static_cast<BYTE>((read_graphics(kGraphicsMode) & 0xF7) | 1));
  video_write(0x0600, 0);
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  EXPECT_EQ(get(0x0600), (Planes{0x01, 0x02, 0x03, 0x04}));
}

// ---- chained, odd/even and unmapped addressing ----

class ChainedMemoryTest : public VgaMemoryTest {
 protected:
  ChainedMemoryTest() {
    REGS Regs;
    Regs.ax = 0x0013;
    int86(0x10, &Regs, &Regs);
  }
};

TEST_F(ChainedMemoryTest, ReadsGiveThePlaneOfTheAddressIgnoringReadMapSelect) {
  for (WORD w = 0; w < 8; ++w) video_write(static_cast<WORD>(0x0700 + w), static_cast<BYTE>(w * 3));
  graphics(kReadMapSelect, 2);
  for (WORD w = 0; w < 8; ++w) EXPECT_EQ(video_read(static_cast<WORD>(0x0700 + w)), w * 3);
  graphics(kReadMapSelect, 0);
}

TEST_F(ChainedMemoryTest, WritesHonourTheBitMaskAndTheLatches) {
  for (WORD w = 0; w < 4; ++w) video_write(static_cast<WORD>(0x0800 + w), 0xF0);
  video_write(0x0902, 0x77);
  video_read(0x0801);  // the latches of cell 0800h: F0h in every plane
  graphics(kBitMask, 0x0F);
  video_write(0x0902, 0xAB);
  graphics(kBitMask, 0xFF);
  EXPECT_EQ(video_read(0x0902), 0xFB) << "the latch above the mask, the byte below";
}

TEST_F(ChainedMemoryTest, WriteModeOneCopiesTheLatchOfTheAddressedPlane) {
  for (WORD w = 0; w < 4; ++w) video_write(static_cast<WORD>(0x0A00 + w), static_cast<BYTE>(w + 1));
  for (WORD w = 0; w < 4; ++w) video_write(static_cast<WORD>(0x0B00 + w), 0xEE);
  graphics(kGraphicsMode, static_cast<BYTE>(read_graphics(kGraphicsMode) | 1));
  video_read(0x0A00);
  video_write(0x0B02, 0);  // plane 2 only, from its latch
  graphics(kGraphicsMode, read_graphics(kGraphicsMode) & 0xFC);
  const BYTE expected[4] = {0xEE, 0xEE, 3, 0xEE};
  for (WORD w = 0; w < 4; ++w) EXPECT_EQ(video_read(static_cast<WORD>(0x0B00 + w)), expected[w]);
}

TEST_F(ChainedMemoryTest, MapMaskStillGuardsEachPlane) {
  sequencer(kMapMask, 0x0B);  // plane 2 off
  for (WORD w = 0; w < 4; ++w) video_write(static_cast<WORD>(0x0C00 + w), 0x42);
  sequencer(kMapMask, 0x0F);
  const BYTE expected[4] = {0x42, 0x42, 0x00, 0x42};
  for (WORD w = 0; w < 4; ++w) EXPECT_EQ(video_read(static_cast<WORD>(0x0C00 + w)), expected[w]);
}

TEST_F(VgaMemoryTest, OddEvenSendsEvenAddressesToPlanesZeroAndTwo) {
  sequencer(kMemoryMode, 0x02);  // odd/even on, chain-4 off
  graphics(kGraphicsMode, 0x10);
  video_write(0x0040, 0x11);
  video_write(0x0041, 0x22);
  // Reads: plane (read map select AND 2) + address bit 0.
  EXPECT_EQ(video_read(0x0040), 0x11);
  EXPECT_EQ(video_read(0x0041), 0x22);
  graphics(kReadMapSelect, 2);
  EXPECT_EQ(video_read(0x0041), 0x22) << "plane 3 at the odd address";
  sequencer(kMemoryMode, 0x06);
  graphics(kGraphicsMode, 0x00);
  graphics(kReadMapSelect, 0);
  EXPECT_EQ(get(0x0040), (Planes{0x11, 0x22, 0x11, 0x22}));
  EXPECT_EQ(get(0x0041), (Planes{0x00, 0x00, 0x00, 0x00}));
}

struct OddEvenReadCase {
  BYTE read_map_select;
  WORD address;
  int plane;  // of the cell at the address AND FFFEh
};

TEST_F(VgaMemoryTest, OddEvenReadsTakeThePlaneOfReadMapSelectBit1AndTheAddressBit0) {
  // A different byte in each plane, and in the cell of the odd address too.
  const Planes even_cell = {0xA0, 0xA1, 0xA2, 0xA3};
  put(0x0040, even_cell);
  put(0x0041, {0xB0, 0xB1, 0xB2, 0xB3});
  sequencer(kMemoryMode, 0x02);  // odd/even on, chain-4 off
  graphics(kGraphicsMode, 0x10);
  const OddEvenReadCase cases[] = {
      {0, 0x0040, 0}, {0, 0x0041, 1}, {1, 0x0040, 0}, {1, 0x0041, 1},
      {2, 0x0040, 2}, {2, 0x0041, 3}, {3, 0x0040, 2}, {3, 0x0041, 3},
  };
  for (const OddEvenReadCase& c : cases) {
    graphics(kReadMapSelect, c.read_map_select);
    EXPECT_EQ(video_read(c.address), even_cell[c.plane])
        << "read map select " << int{c.read_map_select} << ", address " << c.address;
  }
  graphics(kReadMapSelect, 0);
}

TEST_F(VgaMemoryTest, MemoryMapOutsideA000LeavesTheWindowEmpty) {
  put(0x0050, {1, 2, 3, 4});
  const BYTE misc = read_graphics(kMiscellaneous);
  graphics(kMiscellaneous, static_cast<BYTE>((misc & 0xF3) | 0x0C));  // B800h
  video_write(0x0050, 0x99);
  EXPECT_EQ(video_read(0x0050), 0xFF);
  graphics(kMiscellaneous, misc);
  EXPECT_EQ(get(0x0050), (Planes{1, 2, 3, 4}));
}

// ---- what the display shows of the writes ----

// The lines of one frame during which the screen is cleared, to colours 1, 2
// and 3 in turn.
struct ShownWritesCase {
  const char* name;
  std::vector<int> lines;
};

class ShownWritesTest : public VgaMemoryTest,
                        public ::testing::WithParamInterface<ShownWritesCase> {};

TEST_P(ShownWritesTest, EachWriteDuringAFrameShowsFromTheLineAfterItsTime) {
  // Colours 1 to 3 red, green, blue; page 0 is shown, black.
  outportb(0x3C8, 1);
  for (BYTE c : {63, 0, 0, 0, 63, 0, 0, 0, 63}) outportb(0x3C9, c);
  const std::vector<int>& lines = GetParam().lines;
  const std::uint64_t frame = machine().frames_finished() + 1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    run_to_line(frame, lines[k]);
    clear_screen(static_cast<BYTE>(k + 1));
  }
  machine().run_until_frame_finished(frame);
  const std::uint32_t shown[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int line = 0; line < pc::Vga::kDisplayedLines; ++line) {
    int colour = 0;
    for (int written : lines) colour += line > written;
    ASSERT_EQ(vga().picture().line_pixel(7, line), shown[colour]) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ShownWritesTest,
                         ::testing::Values(ShownWritesCase{"row_100", {200}},
                                           ShownWritesCase{"lines_100_101_300", {100, 101, 300}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
