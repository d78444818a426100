// The sine tables, the path arithmetic and the bob blitters, checked against
// independent computations and through the planes of the machine's video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "lib/SINBOBSX.h"
#include "lib/STD.h"
#include "lib/VGA.h"
#include "tests/support/ball.h"
#include "tests/support/machine_fixture.h"

namespace {

// ---------------------------------------------------------------------------
// Tables

// 16384 * f(i degrees) truncated toward zero, computed in long double, except
// at the degrees where that value is a whole number: those entries are fixed.
int16_t truncated_entry(bool cosine, int degrees) {
  // The extra digits matter because truncation follows: a product that should sit just above a
  // whole number must not be rounded below it.
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double radians = static_cast<long double>(degrees) * pi / 180.0L;
  const long double value = 16384.0L * (cosine ? std::cos(radians) : std::sin(radians));
  // Truncation moves both signs toward zero, so 1 degree gives 285.94 and is stored as 285, and
  // 181 degrees gives -285, where a floor would give -286.
  return static_cast<int16_t>(std::trunc(value));
}

// Keyed by degree. At 30 degrees the product is exactly 8192, and a rounding error in the last bit
// would truncate it to 8191, so the computed value cannot decide these entries. The table is not
// symmetric here either: 30 holds 8192 but 150 holds 8191.
const std::map<int, int16_t> kSinWholeNumbers = {{0, 0},        {30, 8192},  {90, 16383},
                                                 {150, 8191},   {180, 0},    {210, -8192},
                                                 {270, -16383}, {330, -8191}};
// The cosine peak at 0 is the full 16384, while 180 holds -16383. Two such peaks would add up to
// 32768, one more than a signed word holds, which the sine table avoids by stopping at 16383.
const std::map<int, int16_t> kCosWholeNumbers = {{0, 16384},   {60, 8191},    {90, 0},
                                                 {120, -8192}, {180, -16383}, {240, -8191},
                                                 {270, 0},     {300, 8192}};

// The fixed map is consulted first and the formula serves the remaining degrees. EXPECT rather
// than ASSERT lets one run list all the wrong entries, each with its degree.
void check_table(const int16_t* table, bool cosine, const std::map<int, int16_t>& whole) {
  for (int i = 0; i < 360; ++i) {
    auto fixed = whole.find(i);
    const int16_t expected = fixed != whole.end() ? fixed->second : truncated_entry(cosine, i);
    EXPECT_EQ(table[i], expected) << (cosine ? "cos " : "sin ") << i;
  }
}

TEST(SineTables, EveryEntryIsTheTruncatedValueOrTheFixedWholeNumber) {
  check_table(iSin_Table, false, kSinWholeNumbers);
  check_table(iCos_Table, true, kCosWholeNumbers);
}

// Each coordinate adds two sine entries. With a peak of 16383 the largest sum is 32766, which fits
// a signed word; a peak of 16384 would give 32768 and turn negative.
TEST(SineTables, SumOfTwoSineEntriesFitsASignedWord) {
  int max_magnitude = 0;
  for (int i = 0; i < 360; ++i) max_magnitude = std::max(max_magnitude, std::abs(iSin_Table[i]));
  EXPECT_EQ(max_magnitude, 16383);
  const std::array<int16_t, 11> first = {0,    285,  571,  857,  1142, 1427,
                                         1712, 1996, 2280, 2563, 2845};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(iSin_Table[i], first[i]) << i;
  // One degree from the peak the product is 16381.5, so these four entries show truncation on both
  // signs: -16381, not -16382.
  EXPECT_EQ(iSin_Table[89], 16381);
  EXPECT_EQ(iSin_Table[91], 16381);
  EXPECT_EQ(iSin_Table[269], -16381);
  EXPECT_EQ(iSin_Table[271], -16381);
}

// ---------------------------------------------------------------------------
// Path arithmetic

struct Path {
  // With these values x runs from 155 - 100 = 55 to 155 + 99 = 254, and y from 95 - 90 = 5 to 95 +
  // 89 = 184. The two ends differ by one because negative offsets are floored.
  WORD xOrigin = 155, yOrigin = 95, xSwing = 50, ySwing = 45;
  // Each coordinate is driven by two angles, so starts, spacings and steps come in four: suffix 1
  // for the first sine term, 2 for the second. A Disp is added from one bob to the next, an Inc
  // from one frame to the next.
  WORD xStart1 = 0, yStart1 = 0, xStart2 = 0, yStart2 = 0;
  WORD xDisp1 = 10, yDisp1 = 10, xDisp2 = 10, yDisp2 = 10;
  WORD xInc1 = 1, yInc1 = 2, xInc2 = 3, yInc2 = 4;
};

// The library takes its arguments as x1, y1, x2, y2, while angle_2d stores its fields as x1, x2,
// y1, y2. Keep the two orders apart when editing a call or an initialiser list. The vector's size
// sets the number of bobs.
void init_path(std::vector<angle_2d>& angles, const Path& p) {
  init_angles(angles.data(), static_cast<WORD>(angles.size()), p.xStart1, p.yStart1, p.xStart2,
              p.yStart2, p.xDisp1, p.yDisp1, p.xDisp2, p.yDisp2);
}

// Moves the angles in place by one frame; the previous angles are lost unless the caller has
// copied them.
void advance_path(std::vector<angle_2d>& angles, const Path& p) {
  add_angles(angles.data(), static_cast<WORD>(angles.size()), p.xInc1, p.yInc1, p.xInc2, p.yInc2);
}

// Leaves the angles unchanged, so it may be called before and after advance_path to compare two
// frames.
std::vector<bob_2d> positions(const std::vector<angle_2d>& angles, const Path& p) {
  std::vector<bob_2d> bobs(angles.size());
  calculate_bobs(angles.data(), iSin_Table, bobs.data(), static_cast<WORD>(angles.size()),
                 p.xOrigin, p.yOrigin, p.xSwing, p.ySwing);
  return bobs;
}

// origin + floor(swing * (T[a1] + T[a2]) / 16384), in plain arithmetic, kept to 16 bits.
WORD reference_coordinate(int origin, int swing, int a1, int a2) {
  // Working in double keeps this reference independent of the integer arithmetic under test.
  const double sum = iSin_Table[a1] + iSin_Table[a2];
  // The floor matters for negative offsets: -99.99 must become -100, and a plain cast would give
  // -99.
  const long long offset = static_cast<long long>(std::floor(swing * sum / 16384.0));
  // A negative result wraps as a word does: 10 - 100 = -90 becomes 65446.
  return static_cast<WORD>((origin + offset) & 0xFFFF);
}

TEST(PathArithmetic, WorkedExampleOfTheEditorsStartValues) {
  struct Row {
    int bob;
    std::array<WORD, 4> angles, angles_after;
    bob_2d position, position_after;
  };
  // Angles are listed as x1, x2, y1, y2. Bob 1 starts with four angles of 10: 2 * 2845 = 5690,
  // times 50 / 16384 is 17.36, so x = 155 + 17 = 172; times 45 / 16384 is 15.63, so y = 95 + 15 =
  // 110. After one step bob 0 has x angles 1 and 3: 285 + 857 = 1142 gives 3.49, so x = 158.
  const Row rows[] = {
      {0, {0, 0, 0, 0}, {1, 3, 2, 4}, {155, 95}, {158, 99}},
      {1, {10, 10, 10, 10}, {11, 13, 12, 14}, {172, 110}, {175, 115}},
      {2, {20, 20, 20, 20}, {21, 23, 22, 24}, {189, 125}, {192, 130}},
      {9, {90, 90, 90, 90}, {91, 93, 92, 94}, {254, 184}, {254, 184}},
  };
  const Path path;
  std::vector<angle_2d> angles(15);
  init_path(angles, path);
  const std::vector<bob_2d> before = positions(angles, path);
  // Copied before advance_path overwrites the angles, so both states can be compared below.
  const std::vector<angle_2d> start = angles;
  advance_path(angles, path);
  const std::vector<bob_2d> after = positions(angles, path);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bob);
    const angle_2d& a = start[row.bob];
    EXPECT_EQ((std::array<WORD, 4>{a.x1, a.x2, a.y1, a.y2}), row.angles);
    const angle_2d& b = angles[row.bob];
    EXPECT_EQ((std::array<WORD, 4>{b.x1, b.x2, b.y1, b.y2}), row.angles_after);
    EXPECT_EQ(before[row.bob].x, row.position.x);
    EXPECT_EQ(before[row.bob].y, row.position.y);
    EXPECT_EQ(after[row.bob].x, row.position_after.x);
    EXPECT_EQ(after[row.bob].y, row.position_after.y);
  }
}

TEST(PathArithmetic, ManyFramesFollowThePlainFormula) {
  // Distinct starts, spacings and steps per term, so a swapped argument or field shows.
  Path p;
  p.xStart1 = 7, p.yStart1 = 100, p.xStart2 = 200, p.yStart2 = 359;
  p.xDisp1 = 11, p.yDisp1 = 23, p.xDisp2 = 37, p.yDisp2 = 360;
  // A step of 359 moves the angle back by one degree, while 0 and 360 both leave it where it is.
  p.xInc1 = 1, p.yInc1 = 359, p.xInc2 = 0, p.yInc2 = 360;
  p.xSwing = 30, p.ySwing = 40;
  std::vector<angle_2d> angles(25);
  init_path(angles, p);
  // 400 frames take a one-degree step past a full circle, so the wrap from 359 to 0 is crossed in
  // both directions.
  for (int frame = 0; frame < 400; ++frame) {
    const std::vector<bob_2d> bobs = positions(angles, p);
    for (int i = 0; i < 25; ++i) {
      // The expected angle is computed directly from the frame number, so an error that builds up
      // from step to step shows. The sums pass 65535 (yStart1 + 23 * 24 + 359 * 399 = 143,893) and
      // therefore need int.
      const int x1 = (p.xStart1 + p.xDisp1 * i + p.xInc1 * frame) % 360;
      const int x2 = (p.xStart2 + p.xDisp2 * i + p.xInc2 * frame) % 360;
      const int y1 = (p.yStart1 + p.yDisp1 * i + p.yInc1 * frame) % 360;
      const int y2 = (p.yStart2 + p.yDisp2 * i + p.yInc2 * frame) % 360;
      ASSERT_EQ(angles[i].x1, x1) << "frame " << frame << " bob " << i;
      ASSERT_EQ(angles[i].x2, x2) << "frame " << frame << " bob " << i;
      ASSERT_EQ(angles[i].y1, y1) << "frame " << frame << " bob " << i;
      ASSERT_EQ(angles[i].y2, y2) << "frame " << frame << " bob " << i;
      ASSERT_EQ(bobs[i].x, reference_coordinate(p.xOrigin, p.xSwing, x1, x2));
      ASSERT_EQ(bobs[i].y, reference_coordinate(p.yOrigin, p.ySwing, y1, y2));
    }
    // Advancing after the checks makes frame 0 test the angles exactly as init_angles left them.
    advance_path(angles, p);
  }
}

// The first bob takes no spacing, so the default Disp of 10 must not appear in the result. Four
// different starts reveal a swapped pair.
TEST(PathArithmetic, SingleBobGetsTheStartPhases) {
  Path p;
  p.xStart1 = 1, p.yStart1 = 2, p.xStart2 = 3, p.yStart2 = 4;
  std::vector<angle_2d> angles(1);
  init_path(angles, p);
  EXPECT_EQ(angles[0].x1, 1);
  EXPECT_EQ(angles[0].x2, 3);
  EXPECT_EQ(angles[0].y1, 2);
  EXPECT_EQ(angles[0].y2, 4);
}

// The largest unreduced phase is 360 + 99 * 360 = 36,000, which still fits 16 bits, so no wrap
// disturbs the multiple of 360.
TEST(PathArithmetic, StartsAndSpacingsOf360ActAsZero) {
  Path p;
  p.xStart1 = 360, p.yStart1 = 360, p.xStart2 = 360, p.yStart2 = 360;
  p.xDisp1 = 360, p.yDisp1 = 360, p.xDisp2 = 360, p.yDisp2 = 360;
  std::vector<angle_2d> angles(100);
  init_path(angles, p);
  for (const angle_2d& a : angles) {
    EXPECT_EQ(a.x1, 0);
    EXPECT_EQ(a.x2, 0);
    EXPECT_EQ(a.y1, 0);
    EXPECT_EQ(a.y2, 0);
  }
}

TEST(PathArithmetic, PhasesFollowSixteenBitArithmeticBeyondTheLimits) {
  Path p;
  p.xDisp1 = 1000;                  // bob 70: 70,000 wraps to 4,464, which is 144 mod 360
  p.xStart2 = 2, p.xDisp2 = 65535;  // bob 1: 65,535 + 2 wraps to 1
  std::vector<angle_2d> angles(71);
  init_path(angles, p);
  // Wider arithmetic would give 70,000 mod 360 = 160 here, and 65,537 mod 360 = 17 for the next
  // check, so both values tell the 16-bit wrap apart from a plain modulo.
  EXPECT_EQ(angles[70].x1, 144);
  EXPECT_EQ(angles[1].x2, 1);
}

// An angle of at most 359 plus a step of at most 360 is at most 719, so subtracting 360 once is
// enough: 359 + 3 gives 2, 359 + 360 gives 359, and 359 + 359 gives 358.
TEST(PathArithmetic, StepsWrapOnceAndStepsOf0And360KeepTheAngle) {
  std::vector<angle_2d> angles = {{359, 359, 359, 359}, {0, 180, 357, 1}};
  add_angles(angles.data(), 2, /*xInc1=*/3, /*yInc1=*/360, /*xInc2=*/0, /*yInc2=*/359);
  EXPECT_EQ(angles[0].x1, 2);
  EXPECT_EQ(angles[0].x2, 359);
  EXPECT_EQ(angles[0].y1, 359);
  EXPECT_EQ(angles[0].y2, 358);
  EXPECT_EQ(angles[1].x1, 3);
  EXPECT_EQ(angles[1].x2, 180);
  EXPECT_EQ(angles[1].y1, 357);
  EXPECT_EQ(angles[1].y2, 0);
}

// An unsigned comparison would see 32768 as above 360 and reduce it to 32408. The expected value
// pins down the signed comparison.
TEST(PathArithmetic, SumReadAsNegativeWordIsNotReduced) {
  std::vector<angle_2d> angles = {{32767, 0, 0, 0}};
  add_angles(angles.data(), 1, 1, 0, 0, 0);
  EXPECT_EQ(angles[0].x1, 32768);  // -32768 as a signed word: below 360
}

TEST(PathArithmetic, ExtremesAndFlooredNegativeSums) {
  struct Case {
    WORD a1, a2, origin, swing, expected;
  };
  const Case cases[] = {
      {90, 90, 155, 50, 254},         // 32766 * 50 / 16384 = 99.99: 155 + 99
      {270, 270, 155, 50, 55},        // -99.99 floors to -100
      {190, 190, 155, 50, 155 - 18},  // -5690 * 50 / 16384 = -17.36 floors to -18
      {10, 10, 155, 0, 155},          // no swing: the origin
      {90, 90, 155, 0xFFFF, 153},     // swing read as -1: -1.99 floors to -2
      {270, 270, 10, 50, 65446},      // 10 - 100 wraps within 16 bits
  };
  for (const Case& c : cases) {
    // The same two angles go to x and to y, and the call below repeats origin and swing, so one
    // expected value checks both coordinates.
    const angle_2d angle = {c.a1, c.a2, c.a1, c.a2};
    bob_2d bob = {0, 0};
    calculate_bobs(&angle, iSin_Table, &bob, 1, c.origin, c.origin, c.swing, c.swing);
    EXPECT_EQ(bob.x, c.expected) << c.a1 << "," << c.a2 << " swing " << c.swing;
    EXPECT_EQ(bob.y, c.expected) << c.a1 << "," << c.a2 << " swing " << c.swing;
  }
}

// The made-up entries lead to results the real sine table would not give: with iSin_Table these
// angles would yield 100 and 101 instead of 107 and 99.
TEST(PathArithmetic, UsesTheTableItIsGiven) {
  std::array<int16_t, 360> table{};
  table[5] = 16384;  // one whole swing
  table[6] = -1;
  const angle_2d angle = {5, 0, 6, 6};
  bob_2d bob;
  calculate_bobs(&angle, table.data(), &bob, 1, 100, 100, 7, 7);
  EXPECT_EQ(bob.x, 107);
  EXPECT_EQ(bob.y, 99);  // -2 * 7 / 16384 floors to -1
}

// ---------------------------------------------------------------------------
// Blitters

using test_support::kBall;
using test_support::kBallHeight;
using test_support::kBallWidth;

// A bob image from pixels given row by row: B, H, then the four plane blocks.
std::vector<BYTE> bob_image(const std::vector<std::vector<BYTE>>& pixels) {
  const int height = static_cast<int>(pixels.size());
  // The width is taken from the first row, so the image needs at least one row and rows of equal
  // length.
  const int width = static_cast<int>(pixels[0].size());
  // One byte of a plane covers four screen columns, so a width of 9 needs 3 bytes per row.
  const int bytes = (width + 3) / 4;
  // Both header fields are words stored low byte first; the width is in plane bytes, not in
  // pixels.
  std::vector<BYTE> image = {static_cast<BYTE>(bytes), static_cast<BYTE>(bytes >> 8),
                             static_cast<BYTE>(height), static_cast<BYTE>(height >> 8)};
  // Block k holds columns k, k + 4, k + 8 and so on. For a width of 9, block 0 has columns 0, 4
  // and 8, while block 1 has 1 and 5 and then a padding byte for column 9. Padding is 0, which the
  // blitter treats as transparent.
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < height; ++r)
      for (int j = 0; j < bytes; ++j) {
        const int c = k + 4 * j;
        image.push_back(c < width ? pixels[r][c] : 0);
      }
  return image;
}

std::vector<std::vector<BYTE>> ball_pixels() {
  std::vector<std::vector<BYTE>> pixels(kBallHeight);
  for (int r = 0; r < kBallHeight; ++r) pixels[r].assign(kBall[r], kBall[r] + kBallWidth);
  return pixels;
}

class BobBlitterTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    set_graphics_mode();
    ball_ = bob_image(ball_pixels());
  }

  // A pattern no blitter writes: colours 16 to 255 by position, on every page.
  static BYTE pattern(int offset, int plane) {
    // The pattern is never 0, so a cleared byte always stands out. The four planes differ at one
    // offset, for example 16, 77, 138 and 199 at offset 0, so a write to the wrong plane shows
    // too.
    return static_cast<BYTE>(16 + (offset * 7 + plane * 61) % 240);
  }
  void fill_pattern() {
    // The counter is an int because a 16-bit one would wrap before reaching 65536 and the loop
    // would not end.
    for (int offset = 0; offset < 65536; ++offset)
      for (int plane = 0; plane < 4; ++plane)
        vga().set_plane_byte(plane, static_cast<WORD>(offset), pattern(offset, plane));
  }
  BYTE pixel(WORD page_offset, int x, int y) { return vga().page_pixel(page_offset, x, y); }
  BYTE pattern_pixel(WORD page_offset, int x, int y) {
    // A line is 80 bytes, x >> 2 picks the byte and x & 3 the plane: x = 103 is plane 3 of byte
    // 25.
    const int offset = (page_offset + y * 80 + (x >> 2)) & 0xFFFF;
    return pattern(offset, x & 3);
  }

  // Every byte of every plane equals the pattern, except where `expected` says otherwise.
  void expect_memory(const std::map<std::pair<int, int>, BYTE>& expected) {
    // Keys are pairs of offset and plane. Scanning the whole memory catches stray writes far from
    // the bob.
    int differences = 0;
    for (int offset = 0; offset < 65536; ++offset)
      for (int plane = 0; plane < 4; ++plane) {
        auto it = expected.find({offset, plane});
        const BYTE want = it != expected.end() ? it->second : pattern(offset, plane);
        const BYTE got = vga().plane_byte(plane, static_cast<WORD>(offset));
        // The counter goes up for each mismatch, but only the first ten are printed, which keeps a
        // badly failing test readable; the final check reports the full number.
        if (got != want && ++differences <= 10)
          ADD_FAILURE() << "offset " << offset << " plane " << plane << ": " << int{got}
                        << " instead of " << int{want};
      }
    EXPECT_EQ(differences, 0);
  }
  // What drawing the ball at (x, y) of the page at `page_offset` changes, as plane bytes.
  static void add_ball(std::map<std::pair<int, int>, BYTE>& memory, WORD page_offset, int x,
                       int y) {
    for (int r = 0; r < kBallHeight; ++r)
      for (int c = 0; c < kBallWidth; ++c)
        if (kBall[r][c] != 0) {
          // Colour 0 is skipped because the blitter leaves those pixels alone. The address is
          // masked to 16 bits, so a bob running past the end of the window continues at its start.
          const int px = x + c, py = y + r;
          memory[{(page_offset + py * 80 + (px >> 2)) & 0xFFFF, px & 3}] = kBall[r][c];
        }
  }
  void expect_standard_registers() {
    // A mask of 0x0F lets a CPU write reach all four planes. A blitter that left its last
    // single-plane mask behind would make later drawing and erasing touch one plane only.
    EXPECT_EQ(vga().sequencer(2), 0x0F) << "map mask";
    EXPECT_EQ(vga().graphics(4), 0) << "read map select";
  }

  std::vector<BYTE> ball_;
};

TEST_F(BobBlitterTest, BallAt100DrawsItsPixelsAndLeavesTheRestAsItWas) {
  fill_pattern();
  set_write_page(1);
  set_sinusbob(100, 50, ball_.data());
  std::map<std::pair<int, int>, BYTE> expected;
  add_ball(expected, 0x4000, 100, 50);
  // Guards the expectation itself: an empty or damaged ball would otherwise let the memory
  // comparison pass without showing anything.
  EXPECT_EQ(expected.size(), 61u);
  expect_memory(expected);
  expect_standard_registers();
}

TEST_F(BobBlitterTest, BallAt103StartsInPlane3AndTheEraseClearsTheAlignedBlock) {
  fill_pattern();
  set_write_page(1);
  set_sinusbob(103, 50, ball_.data());
  // Column 0 of the ball is block 0: plane 3 of byte 25 of the line (row 3 has colour 2).
  EXPECT_EQ(vga().plane_byte(3, 0x4000 + 53 * 80 + 25), 2);
  // Its rightmost pixel (row 3, column 8) lands on column 111.
  EXPECT_EQ(pixel(0x4000, 111, 53), 8);
  std::map<std::pair<int, int>, BYTE> expected;
  add_ball(expected, 0x4000, 103, 50);
  expect_memory(expected);
  expect_standard_registers();

  // The erase takes its width in bytes and rounds x down to a multiple of four, so it clears
  // columns 100 to 111. Three bytes just suffice for this alignment, since the ball spans 103 to
  // 111. The background in columns 100 to 102 is cleared as well.
  clear_sinusbob(103, 50, 3, 9);
  std::map<std::pair<int, int>, BYTE> cleared;
  for (int y = 50; y < 59; ++y)
    for (int x = 100; x < 112; ++x) cleared[{0x4000 + y * 80 + (x >> 2), x & 3}] = 0;
  expect_memory(cleared);
  expect_standard_registers();
}

TEST_F(BobBlitterTest, EveryAlignmentPutsImagePixelOnPagePixel) {
  // A full 8 x 3 image with distinct colours: pixel (c, r) must land on (x + c, y + r).
  std::vector<std::vector<BYTE>> pixels(3, std::vector<BYTE>(8));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) pixels[r][c] = static_cast<BYTE>(1 + r * 8 + c);
  const std::vector<BYTE> image = bob_image(pixels);
  // Four consecutive x values cover the four plane alignments. At x = 43 image column 1 already
  // belongs to the next byte: 44 is plane 0 of byte 11.
  for (int x = 40; x < 44; ++x) {
    // Refilled on each pass, because the image from the previous alignment would otherwise count
    // as a difference.
    fill_pattern();
    set_sinusbob(static_cast<WORD>(x), 7, image.data());
    std::map<std::pair<int, int>, BYTE> expected;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 8; ++c)
        expected[{(7 + r) * 80 + ((x + c) >> 2), (x + c) & 3}] = pixels[r][c];
    SCOPED_TRACE(x);
    expect_memory(expected);
    expect_standard_registers();
  }
}

// The image is 7 columns wide, so its zeros include padding bytes as well as pixels.
TEST_F(BobBlitterTest, TransparentImageChangesNothing) {
  fill_pattern();
  const std::vector<BYTE> empty =
      bob_image(std::vector<std::vector<BYTE>>(5, std::vector<BYTE>(7)));
  set_sinusbob(33, 44, empty.data());
  expect_memory({});
  expect_standard_registers();
}

TEST_F(BobBlitterTest, EraseAfterDrawClearsAllFourPlanes) {
  // The pattern is everywhere, so every plane of the block has something to clear.
  fill_pattern();
  set_sinusbob(61, 20, ball_.data());
  clear_sinusbob(61, 20, 3, 9);
  std::map<std::pair<int, int>, BYTE> cleared;
  for (int y = 20; y < 29; ++y)
    for (int x = 60; x < 72; ++x) cleared[{y * 80 + (x >> 2), x & 3}] = 0;
  expect_memory(cleared);
}

TEST_F(BobBlitterTest, AddressesWrapWithinTheWindow) {
  fill_pattern();
  // Set directly because this offset is not the start of a page; it lies six bytes before the end
  // of the window.
  wVideo_Offset = 65530;
  set_sinusbob(0, 0, ball_.data());
  std::map<std::pair<int, int>, BYTE> expected;
  add_ball(expected, 65530, 0, 0);  // row 1 onward lands at offset 74 and below
  expect_memory(expected);
}

TEST_F(BobBlitterTest, GetStoresHeaderAndReadsColumnsRoundedUpToFour) {
  fill_pattern();
  // Four header bytes, 4 planes * 3 bytes * 4 rows = 48 data bytes, and eight spare bytes whose
  // 0xAB reveals a write past the end.
  std::vector<BYTE> buffer(4 + 4 * 3 * 4 + 8, 0xAB);
  get_sinusbob(10, 30, 18, 33, buffer.data());
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 3);
  EXPECT_EQ(buffer[2] | buffer[3] << 8, 4);
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 4; ++r)
      for (int j = 0; j < 3; ++j)
        EXPECT_EQ(buffer[4 + (k * 4 + r) * 3 + j], pattern_pixel(0, 10 + k + 4 * j, 30 + r))
            << k << " " << r << " " << j;
  for (std::size_t i = 4 + 48; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB) << i;
  expect_standard_registers();
}

TEST_F(BobBlitterTest, GetThenSetRedrawsTheSamePixelsAtEveryAlignment) {
  for (int x1 = 20; x1 < 24; ++x1) {
    SCOPED_TRACE(x1);
    // Page 0 gets some ball pixels over the pattern, page 1 only the pattern.
    fill_pattern();
    set_write_page(0);
    set_sinusbob(static_cast<WORD>(x1 + 1), 11, ball_.data());
    // This pixel lies left of the ball, inside the captured area. Being 0, it must come back as
    // transparent and leave page 1's pattern visible.
    vga().set_plane_byte(x1 & 3, static_cast<WORD>(12 * 80 + (x1 >> 2)),
                         0);  // one pixel of colour 0
    std::vector<BYTE> buffer(4 + 4 * 3 * 10);
    get_sinusbob(static_cast<WORD>(x1), 10, static_cast<WORD>(x1 + 10), 19, buffer.data());
    expect_standard_registers();
    set_write_page(1);
    set_sinusbob(static_cast<WORD>(x1), 10, buffer.data());
    expect_standard_registers();
    for (int y = 10; y < 20; ++y)
      for (int x = x1; x < x1 + 12; ++x) {
        const BYTE source = pixel(0x0000, x, y);
        // The twelfth column, one beyond the requested right edge, is checked as well, since the
        // capture stored it.
        const BYTE want = source != 0 ? source : pattern_pixel(0x4000, x, y);
        ASSERT_EQ(pixel(0x4000, x, y), want) << x << "," << y;
      }
    // Nothing beyond the twelve columns changed on page 1.
    for (int y = 9; y < 21; ++y) {
      EXPECT_EQ(pixel(0x4000, x1 - 1, y), pattern_pixel(0x4000, x1 - 1, y));
      EXPECT_EQ(pixel(0x4000, x1 + 12, y), pattern_pixel(0x4000, x1 + 12, y));
    }
  }
}

TEST_F(BobBlitterTest, DrawSelectsPlanesOncePerBlock) {
  // Ten register writes per bob: read map and map mask for each block, two to restore.
  // Each port access costs the same virtual time; no interrupt routine may add its own.
  disable();
  // Virtual time serves as a counter of port accesses, so the comparisons can be exact instead of
  // allowing a tolerance.
  const pc::Picoseconds before = machine().now();
  set_sinusbob(100, 50, ball_.data());
  const pc::Picoseconds drawn = machine().now();
  clear_sinusbob(100, 50, 3, 9);
  const pc::Picoseconds erased = machine().now();
  enable();
  EXPECT_EQ(drawn - before, 10 * pc::Machine::kPortAccessPs);
  // The erase can do without register writes because it finds the map mask at 0x0F, as the draw
  // restored it, so one byte written clears four pixels.
  EXPECT_EQ(erased, drawn) << "the erase writes no register";
}

}  // namespace
