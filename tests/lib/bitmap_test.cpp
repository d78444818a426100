// The planar bitmap blitters and the bitmap object, checked through the
// planes of the machine's video memory.
#include "lib/BITMAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "lib/BITMAPX.h"
#include "lib/PIXADDR.h"
#include "lib/VGA.h"
#include "tests/support/allocation_log.h"
#include "tests/support/machine_fixture.h"

namespace {

using test_support::Event;
using test_support::g_record_count;
using test_support::g_recording;
using test_support::Record;
using test_support::Recording;

// A bitmap image: W, H, then the pixels row by row, exactly 4 + W * H bytes,
// so that a read past its end is a heap overflow under the address sanitizer.
std::vector<BYTE> image(int width, int height, BYTE (*colour)(int c, int r)) {
  std::vector<BYTE> bytes = {static_cast<BYTE>(width), static_cast<BYTE>(width >> 8),
                             static_cast<BYTE>(height), static_cast<BYTE>(height >> 8)};
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) bytes.push_back(colour(c, r));
  bytes.shrink_to_fit();
  return bytes;
}

constexpr BYTE kSentinel = 0xFF;  // no test image uses it

class BitmapTest : public test_support::MachineTest {
 protected:
  void SetUp() override { set_graphics_mode(); }

  // Colour c of pixel (x, y) on page 0 (any colour but 0, so transparency shows).
  static BYTE pattern(int x, int y) { return static_cast<BYTE>(1 + (x * 7 + y * 13) % 200); }
  void fill(WORD page_offset, BYTE (*colour)(int x, int y)) {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        vga().set_plane_byte(x & 3, static_cast<WORD>(page_offset + y * 80 + (x >> 2)),
                             colour(x, y));
  }
  void fill_all(BYTE colour) {
    for (int offset = 0; offset < 65536; ++offset)
      for (int plane = 0; plane < 4; ++plane)
        vga().set_plane_byte(plane, static_cast<WORD>(offset), colour);
  }
  BYTE pixel(int x, int y, WORD page_offset = 0) { return vga().page_pixel(page_offset, x, y); }
  void expect_standard_registers() {
    EXPECT_EQ(vga().sequencer(2), 0x0F) << "map mask";
    EXPECT_EQ(vga().graphics(4), 0) << "read map select";
  }
};

// ---------------------------------------------------------------------------
// The pixel address

// Offset y x bytes per line + x div 4 + origin, taken modulo 65,536 for every
// 16-bit value, the largest included; plane x mod 4.
TEST_F(BitmapTest, PixelAddressWrapsIn16BitsForEveryLineLength) {
  struct Case {
    WORD x, y, wBytes_Per_Line, wOrigin;
  };
  const Case cases[] = {
      {0, 0, 80, 0},         {319, 199, 80, 0x4000},
      {7, 3, 80, 0xC000},    {65535, 65535, 65535, 65535},
      {0, 65535, 65535, 0},  {12, 65535, 65535, 0x1234},
      {65535, 1, 65535, 0},  {3, 32768, 2, 0},
      {4, 256, 256, 0xFFFF}, {0, 40000, 40000, 0x8000},
  };
  set_graphics_mode();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") with " << c.wBytes_Per_Line
                                    << " bytes per line from " << c.wOrigin);
    wBytes_Per_Line = c.wBytes_Per_Line;
    wVideo_Offset = c.wOrigin;
    WORD wOffset = 0;
    BYTE bPlane = 0xFF;
    PIXEL_ADDR(c.x, c.y, &wOffset, &bPlane);
    const std::uint64_t sum = std::uint64_t{c.y} * c.wBytes_Per_Line + c.x / 4 + c.wOrigin;
    EXPECT_EQ(wOffset, sum % 65536);
    EXPECT_EQ(bPlane, c.x % 4);
  }
}

// On a page of 65,535 bytes per line, line 65,535 starts 1 byte after the
// origin: the blitters draw and read there.
TEST_F(BitmapTest, BlittersOnALineWhoseOffsetWrapsPast64KB) {
  const video_page Pages[4] = {{65535, 65535, 65535, 0x0100},
                               {319, 199, 80, 0x4000},
                               {319, 199, 80, 0x8000},
                               {319, 199, 80, 0xC000}};
  set_video_pages(Pages);
  set_write_page(0);
  const std::vector<BYTE> picture =
      image(6, 1, [](int c, int) { return static_cast<BYTE>(40 + c); });
  set_bitmap(9, 65535, picture.data());  // offset 0100h + 1 + 2, plane 1
  for (int c = 0; c < 6; ++c) {
    const int x = 9 + c;
    EXPECT_EQ(vga().plane_byte(x & 3, static_cast<WORD>(0x0101 + x / 4)), 40 + c) << x;
  }
  std::vector<BYTE> buffer(4 + 6);
  get_bitmap(9, 65535, 14, 65535, buffer.data());
  EXPECT_EQ(buffer, picture);
  expect_standard_registers();
}

// ---------------------------------------------------------------------------
// get_bitmap and set_bitmap

TEST_F(BitmapTest, GetOfOnePixelStoresFiveBytes) {
  fill(0, pattern);
  std::vector<BYTE> buffer(16, 0xAB);
  get_bitmap(10, 20, 10, 20, buffer.data());
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 1);
  EXPECT_EQ(buffer[2] | buffer[3] << 8, 1);
  EXPECT_EQ(buffer[4], pattern(10, 20));
  for (std::size_t i = 5; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB) << i;
  expect_standard_registers();
}

TEST_F(BitmapTest, GetReadsTheRectangleAtEveryAlignmentAndWidth) {
  fill(0x4000, pattern);
  set_write_page(1);
  for (int x1 = 16; x1 < 20; ++x1)
    for (int width = 1; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << "x1 " << x1 << " width " << width);
      std::vector<BYTE> buffer(4 + width * 3);
      get_bitmap(static_cast<WORD>(x1), 30, static_cast<WORD>(x1 + width - 1), 32, buffer.data());
      EXPECT_EQ(buffer[0] | buffer[1] << 8, width);
      EXPECT_EQ(buffer[2] | buffer[3] << 8, 3);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < width; ++c)
          EXPECT_EQ(buffer[4 + r * width + c], pattern(x1 + c, 30 + r));
      expect_standard_registers();
    }
}

TEST_F(BitmapTest, SetDrawsWithColour0TransparentAtEveryAlignment) {
  // Colour 0 on a diagonal stripe; every other pixel its own colour.
  const std::vector<BYTE> picture = image(
      7, 4, [](int c, int r) { return static_cast<BYTE>((c + r) % 3 == 0 ? 0 : 100 + r * 7 + c); });
  for (int x = 60; x < 64; ++x) {
    SCOPED_TRACE(x);
    fill(0, pattern);
    set_bitmap(static_cast<WORD>(x), 40, picture.data());
    expect_standard_registers();
    for (int y = 38; y < 46; ++y)
      for (int px = x - 2; px < x + 9; ++px) {
        const int c = px - x, r = y - 40;
        const bool inside = c >= 0 && c < 7 && r >= 0 && r < 4;
        const BYTE colour = inside ? picture[4 + r * 7 + c] : 0;
        EXPECT_EQ(pixel(px, y), colour != 0 ? colour : pattern(px, y)) << px << "," << y;
      }
  }
}

TEST_F(BitmapTest, SetOfAWhollyTransparentImageChangesNothing) {
  fill(0, pattern);
  const std::vector<BYTE> empty = image(9, 5, [](int, int) { return BYTE{0}; });
  set_bitmap(101, 33, empty.data());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), pattern(x, y)) << x << "," << y;
  expect_standard_registers();
}

TEST_F(BitmapTest, ReadAtOneAlignmentDrawsBackAtAnother) {
  // Read at x1 = 3 (and the other planes), draw one column to the right: no realignment.
  for (int x1 = 3; x1 < 7; ++x1) {
    SCOPED_TRACE(x1);
    fill(0, pattern);
    std::vector<BYTE> buffer(4 + 10 * 6);
    get_bitmap(static_cast<WORD>(x1), 50, static_cast<WORD>(x1 + 9), 55, buffer.data());
    set_write_page(1);
    fill(0x4000, [](int, int) { return BYTE{0}; });
    set_bitmap(static_cast<WORD>(x1 + 1), 50, buffer.data());
    for (int y = 50; y < 56; ++y)
      for (int x = x1 + 1; x < x1 + 11; ++x) EXPECT_EQ(pixel(x, y, 0x4000), pattern(x - 1, y));
    EXPECT_EQ(pixel(x1, 52, 0x4000), 0);
    EXPECT_EQ(pixel(x1 + 11, 52, 0x4000), 0);
    set_write_page(0);
  }
}

// ---------------------------------------------------------------------------
// scale_bitmap

// Pixel (c, r) of the source has colour 1 + r * 16 + c, so its origin shows.
BYTE source_colour(int c, int r) {
  return static_cast<BYTE>(1 + r * 16 + c);
}

struct ScaleCase {
  int width, height, dest_width, dest_height;
};

class ScaleTest : public BitmapTest {
 protected:
  // Scales a width x height image into a rectangle at (x1, y1) on a page of the
  // sentinel colour; checks that exactly the rectangle changed, that each of its
  // pixels shows one source pixel, and that the walk keeps rows and columns:
  // one source row per screen row, one source column per screen column, both
  // starting at 0 and never going back.
  void check(const ScaleCase& k, int x1, int y1) {
    SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " into " << k.dest_width << "x"
                                    << k.dest_height << " at " << x1 << "," << y1);
    fill_all(kSentinel);
    const std::vector<BYTE> picture = image(k.width, k.height, source_colour);
    const int x2 = x1 + k.dest_width - 1, y2 = y1 + k.dest_height - 1;
    scale_bitmap(static_cast<WORD>(x1), static_cast<WORD>(y1), static_cast<WORD>(x2),
                 static_cast<WORD>(y2), picture.data());
    expect_standard_registers();
    // Outside the rectangle every byte of every plane keeps the sentinel.
    for (int offset = 0; offset < 65536; ++offset)
      for (int plane = 0; plane < 4; ++plane) {
        const int y = offset / 80, x = (offset % 80) * 4 + plane;
        if (y >= y1 && y <= y2 && x >= x1 && x <= x2) continue;
        ASSERT_EQ(vga().plane_byte(plane, static_cast<WORD>(offset)), kSentinel)
            << "written outside at offset " << offset << " plane " << plane;
      }
    std::vector<int> column_source(k.dest_width, -1), row_source(k.dest_height, -1);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const BYTE colour = pixel(x, y);
        ASSERT_NE(colour, kSentinel) << "not written: " << x << "," << y;
        const int c = (colour - 1) % 16, r = (colour - 1) / 16;
        ASSERT_TRUE(colour >= 1 && c < k.width && r < k.height) << "colour " << int{colour};
        int& column = column_source[x - x1];
        int& row = row_source[y - y1];
        if (column < 0) column = c;
        if (row < 0) row = r;
        ASSERT_EQ(column, c) << "column " << x << " mixes source columns";
        ASSERT_EQ(row, r) << "row " << y << " mixes source rows";
      }
    check_walk(column_source, k.width);
    check_walk(row_source, k.height);
  }
  // A walk starts at source 0, never goes back, moves at most one source
  // element more than the ratio asks, and stays within a step of the ideal.
  static void check_walk(const std::vector<int>& source, int length) {
    const int dest = static_cast<int>(source.size());
    EXPECT_EQ(source[0], 0);
    for (int i = 1; i < dest; ++i) {
      EXPECT_GE(source[i], source[i - 1]) << i;
      const double ideal = static_cast<double>(i) * length / dest;
      EXPECT_LE(std::abs(source[i] - ideal), 1.0 + static_cast<double>(length) / dest) << i;
    }
    // Enlarging draws every source element; shrinking draws dest distinct ones.
    int distinct = 1;
    for (int i = 1; i < dest; ++i) distinct += source[i] != source[i - 1];
    EXPECT_EQ(distinct, std::min(dest, length));
  }
};

// The exact source element drawn at each destination element, from the error
// term that starts at 2S - L, across (an s x 1 image into a d x 1 rectangle)
// and down (1 x s into 1 x d).
TEST_F(ScaleTest, WalksFollowTheErrorTermExactly) {
  struct Walk {
    int source, dest;
    std::vector<int> walk;
  };
  const Walk walks[] = {
      {4, 8, {0, 1, 1, 2, 2, 3, 3, 3}},  // enlarging 1:2
      {2, 3, {0, 1, 1}},                 // enlarging 2:3
      {3, 5, {0, 1, 1, 2, 2}},           // enlarging 3:5
      {1, 3, {0, 0, 0}},                 // one element repeated
      {8, 4, {0, 1, 3, 5}},              // shrinking 2:1
      {3, 2, {0, 1}},                    // shrinking 3:2
      {7, 3, {0, 2, 4}},                 // shrinking 7:3
      {5, 5, {0, 1, 2, 3, 4}},           // 1:1
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(testing::Message() << w.source << " -> " << w.dest);
    fill_all(kSentinel);
    const std::vector<BYTE> across = image(w.source, 1, source_colour);
    scale_bitmap(40, 20, static_cast<WORD>(40 + w.dest - 1), 20, across.data());
    const std::vector<BYTE> down = image(1, w.source, source_colour);
    scale_bitmap(100, 30, 100, static_cast<WORD>(30 + w.dest - 1), down.data());
    std::vector<int> columns, rows;
    for (int i = 0; i < w.dest; ++i) {
      columns.push_back(pixel(40 + i, 20) - 1);
      rows.push_back((pixel(100, 30 + i) - 1) / 16);
    }
    EXPECT_EQ(columns, w.walk) << "across";
    EXPECT_EQ(rows, w.walk) << "down";
  }
}

TEST_F(ScaleTest, CoversTheRectangleAndNothingElseAtTheNamedRatios) {
  const ScaleCase cases[] = {
      {6, 5, 6, 5},    // 1:1
      {3, 2, 9, 6},    // 1:3
      {9, 6, 3, 2},    // 3:1
      {8, 6, 4, 3},    // 2:1
      {4, 3, 8, 6},    // 1:2
      {7, 5, 5, 7},    // odd, shrinking across, enlarging down
      {5, 7, 13, 3},   // odd the other way
      {13, 11, 4, 9},  // 13:4 and 11:9
      {15, 1, 1, 15},  // one column from one row
      {1, 1, 3, 2},    // one pixel fills six
  };
  for (const ScaleCase& k : cases)
    for (int x1 = 40; x1 < 44; ++x1) check(k, x1, 20);
}

TEST_F(ScaleTest, CoversTheRectangleAtEveryPairOfSmallLengths) {
  // Each image is scaled across from s to d and down from d to s.
  for (int s = 1; s <= 15; ++s)
    for (int d = 1; d <= 15; ++d) check({s, d, d, s}, 61 + (s + d) % 4, 17);
}

TEST_F(ScaleTest, LongWalksStayInsideTheRectangleAndTheImage) {
  check({15, 15, 317, 190}, 1, 3);  // every source element repeated many times
  check({15, 15, 1, 1}, 100, 100);  // one pixel from the image's first
}

TEST_F(ScaleTest, LargeImageShrunkReadsOnlyItsOwnPixels) {
  // 300 x 190, colours by position; shrunk to 7 x 5 and enlarged back to fill the page.
  const std::vector<BYTE> picture =
      image(300, 190, [](int c, int r) { return static_cast<BYTE>(1 + (c + r) % 250); });
  fill_all(kSentinel);
  scale_bitmap(10, 10, 16, 14, picture.data());
  for (int y = 10; y <= 14; ++y)
    for (int x = 10; x <= 16; ++x) EXPECT_NE(pixel(x, y), kSentinel);
  EXPECT_EQ(pixel(17, 12), kSentinel);
  EXPECT_EQ(pixel(12, 15), kSentinel);
  scale_bitmap(0, 0, 319, 199, picture.data());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_NE(pixel(x, y), kSentinel) << x << "," << y;
  expect_standard_registers();
}

TEST_F(BitmapTest, ScaleOneToOneDrawsTheImageWithItsColour0Pixels) {
  fill(0, pattern);
  const std::vector<BYTE> picture =
      image(5, 4, [](int c, int r) { return static_cast<BYTE>((c + r) % 2 == 0 ? 0 : 200 + c); });
  scale_bitmap(33, 10, 37, 13, picture.data());
  for (int y = 10; y < 14; ++y)
    for (int x = 33; x < 38; ++x) EXPECT_EQ(pixel(x, y), picture[4 + (y - 10) * 5 + (x - 33)]);
  EXPECT_EQ(pixel(32, 11), pattern(32, 11));
  EXPECT_EQ(pixel(38, 11), pattern(38, 11));
  expect_standard_registers();
}

TEST_F(BitmapTest, ScaleOfAnImageWithoutPixelsDrawsNothing) {
  fill(0, pattern);
  const std::vector<BYTE> empty = {0, 0, 5, 0};
  scale_bitmap(10, 10, 20, 20, empty.data());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(pixel(x, y), pattern(x, y));
}

// ---------------------------------------------------------------------------
// The bitmap object

TEST_F(BitmapTest, CreateReturnsTheSizeWithItsHeader) {
  bitmap object;
  Recording recording;
  EXPECT_EQ(object.create(3, 2), 10);
  const std::vector<Record> records = recording.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size, 10u);
  EXPECT_TRUE(object.blBitmap_Created);
  EXPECT_EQ(object.lpBitmap, records[0].pointer);
}

TEST_F(BitmapTest, CreateBeyond16BitsReportsTheWrappedSizeButAllocatesTheWholeImage) {
  bitmap object;
  Recording recording;
  EXPECT_EQ(object.create(320, 400), static_cast<WORD>(320 * 400 + 4));
  const std::vector<Record> records = recording.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size, 320u * 400u + 4u);
}

TEST_F(BitmapTest, ReadOfOnePixelAndOfTheWholePage) {
  fill(0, pattern);
  bitmap object;
  {
    Recording recording;
    object.read(10, 10, 10, 10);
    const std::vector<Record> records = recording.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size, 5u);
  }
  EXPECT_EQ(object.lpBitmap[0], 1);
  EXPECT_EQ(object.lpBitmap[2], 1);
  EXPECT_EQ(object.lpBitmap[4], pattern(10, 10));

  {
    Recording recording;
    object.read(0, 0, 319, 199);
    const std::vector<Record> records = recording.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].event, Event::kDelete) << "the first buffer is freed first";
    EXPECT_EQ(records[1].event, Event::kNew);
    EXPECT_EQ(records[1].size, 64004u);
  }
  EXPECT_EQ(object.lpBitmap[0] | object.lpBitmap[1] << 8, 320);
  EXPECT_EQ(object.lpBitmap[2] | object.lpBitmap[3] << 8, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(object.lpBitmap[4 + y * 320 + x], pattern(x, y));
  expect_standard_registers();
}

TEST_F(BitmapTest, ReadThenWriteAndScaleElsewhere) {
  fill(0, pattern);
  bitmap object;
  object.read(20, 30, 27, 33);
  fill(0, [](int, int) { return BYTE{0}; });
  object.write(101, 70);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(101 + x, 70 + y), pattern(20 + x, 30 + y));
  object.scale(200, 100, 215, 107);  // 2:1 enlargement of both axes
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_NE(pixel(200 + x, 100 + y), 0) << x << "," << y;
  EXPECT_EQ(pixel(216, 104), 0);
  EXPECT_EQ(pixel(208, 108), 0);
  expect_standard_registers();
}

TEST_F(BitmapTest, BorrowedImageIsDrawnAndNeverFreed) {
  std::vector<BYTE> borrowed =
      image(3, 2, [](int c, int r) { return static_cast<BYTE>(50 + r * 3 + c); });
  const std::vector<BYTE> copy = borrowed;
  std::vector<Record> records;
  {
    bitmap object;
    object.read(0, 0, 3, 3);
    const void* owned = object.lpBitmap;
    Recording recording;
    object.assign(borrowed.data());
    EXPECT_EQ(object.lpBitmap, borrowed.data());
    EXPECT_FALSE(object.blBitmap_Created);
    object.write(10, 10);
    object.destroy();
    object.destroy();
    object.write(10, 20);  // still borrowing
    records = recording.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, Event::kDelete);
    EXPECT_EQ(records[0].pointer, owned) << "assign frees the owned buffer";
    g_recording = true;
  }
  g_recording = false;
  EXPECT_EQ(g_record_count, 1) << "the destructor frees nothing borrowed";
  EXPECT_EQ(borrowed, copy);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(pixel(10 + x, 10 + y), 50 + y * 3 + x);
      EXPECT_EQ(pixel(10 + x, 20 + y), 50 + y * 3 + x);
    }
}

TEST_F(BitmapTest, DestroyTwiceFreesOnce) {
  bitmap object;
  object.read(0, 0, 9, 9);
  void* const owned = object.lpBitmap;
  Recording recording;
  object.destroy();
  object.destroy();
  const std::vector<Record> records = recording.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].pointer, owned);
  EXPECT_FALSE(object.blBitmap_Created);
}

TEST_F(BitmapTest, WriteAndScaleOnAnEmptyObjectDoNothing) {
  fill(0, pattern);
  bitmap fresh;
  bitmap destroyed;
  destroyed.read(0, 0, 15, 15);
  destroyed.destroy();
  const pc::Picoseconds before = machine().now();
  for (bitmap* object : {&fresh, &destroyed}) {
    object->write(5, 5);
    object->scale(0, 0, 100, 100);
  }
  EXPECT_EQ(machine().now(), before) << "no register was written";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), pattern(x, y)) << x << "," << y;
}

}  // namespace
