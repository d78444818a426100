// The window's scaling: integer blocks where the size allows, smoothing only
// at the seams otherwise.
#include "host/window/sharp_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int kW = host::SharpScaler::kSourceWidth;
constexpr int kH = host::SharpScaler::kSourceHeight;

std::vector<std::uint32_t> checkerboard() {
  std::vector<std::uint32_t> src(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      src[y * kW + x] = ((x + y) & 1) ? 0xFFFFFF : static_cast<std::uint32_t>(x << 16 | y);
  return src;
}

std::vector<std::uint32_t> scale(const std::vector<std::uint32_t>& src, int w, int h) {
  host::SharpScaler scaler;
  scaler.resize(w, h);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0xDEADBEEF);
  scaler.scale(src.data(), out.data(), w);
  return out;
}

struct ExactCase {
  int width, height, kx, ky;
};

TEST(SharpScaler, IntegerMultiplesAreBlocksOfTheSourcePixel) {
  // 1600 x 1200 is 4:3 exactly: every pixel a 5 x 6 block, nothing blended.
  const ExactCase cases[] = {
      {320, 200, 1, 1}, {640, 400, 2, 2}, {1600, 1200, 5, 6}, {960, 600, 3, 3}};
  std::vector<std::uint32_t> src = checkerboard();
  for (const ExactCase& c : cases) {
    std::vector<std::uint32_t> out = scale(src, c.width, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        wrong += out[y * c.width + x] != src[(y / c.ky) * kW + x / c.kx];
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
  }
}

TEST(SharpScaler, BetweenMultiplesOnlyTheSeamsAreBlended) {
  // 960 x 720: three columns a pixel exactly; 600 rows stretched to 720, so
  // each output row is a source row or, at a seam, a mix of two neighbours.
  std::vector<std::uint32_t> src(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) src[y * kW + x] = (y & 1) ? 0xFFFFFF : 0x000000;
  std::vector<std::uint32_t> out = scale(src, 960, 720);
  // Runs of pure rows, one run per source row in order, each 2 or 3 lines high.
  std::vector<int> runs;
  int previous = -1;
  for (int y = 0; y < 720; ++y) {
    std::uint32_t p = out[y * 960];
    for (int x = 1; x < 960; ++x) ASSERT_EQ(out[y * 960 + x], p) << y;
    if (p != 0xFFFFFF && p != 0) {
      std::uint32_t r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
      EXPECT_TRUE(r == g && g == b) << std::hex << p;
      previous = -1;
      continue;
    }
    int row = p == 0xFFFFFF;
    if (row == previous)
      ++runs.back();
    else
      runs.push_back(1);
    previous = row;
  }
  ASSERT_EQ(runs.size(), 200u);
  for (int run : runs) {
    EXPECT_GE(run, 2);
    EXPECT_LE(run, 3);
  }
  // A uniform picture stays uniform at any size.
  std::vector<std::uint32_t> grey(kW * kH, 0x808080);
  for (auto [w, h] : {std::pair{333, 250}, std::pair{1000, 751}, std::pair{1, 1}})
    for (std::uint32_t p : scale(grey, w, h)) ASSERT_EQ(p, 0x808080u) << w << "x" << h;
}

// Sizes between multiples. Odd, so that no output pixel's centre falls exactly halfway
// between two weights, where rounding could not treat both sides alike.
constexpr std::pair<int, int> kOddSizes[] = {{701, 437}, {1001, 751}, {1283, 803}};

// A w x h picture turned over left to right (`columns`) or top to bottom.
std::vector<std::uint32_t> mirrored(const std::vector<std::uint32_t>& image, int w, int h,
                                    bool columns) {
  std::vector<std::uint32_t> result(image.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      result[static_cast<std::size_t>(y) * w + x] =
          columns ? image[static_cast<std::size_t>(y) * w + (w - 1 - x)]
                  : image[static_cast<std::size_t>(h - 1 - y) * w + x];
  return result;
}

TEST(SharpScaler, AMirroredPictureScalesToTheMirroredResult) {
  // Every output pixel samples at its centre, so both edges and every seam are
  // treated alike from either side.
  const std::vector<std::uint32_t> src = checkerboard();
  for (auto [w, h] : kOddSizes) {
    const std::vector<std::uint32_t> out = scale(src, w, h);
    for (bool columns : {true, false}) {
      EXPECT_TRUE(scale(mirrored(src, kW, kH, columns), w, h) == mirrored(out, w, h, columns))
          << w << "x" << h << (columns ? ", left to right" : ", top to bottom");
    }
  }
}

TEST(SharpScaler, AcrossEachSeamTheBlendGoesStraightFromOneSourcePixelToTheNext) {
  // Stripes a source pixel wide, black and white. Along a line across them
  // every source pixel keeps output pixels of its own, pure black or white,
  // and the seam pixels between two go from the one towards the other
  // without turning back.
  for (auto [w, h] : kOddSizes) {
    for (bool columns : {true, false}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << (columns ? ", columns" : ", rows"));
      std::vector<std::uint32_t> src(kW * kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) src[y * kW + x] = ((columns ? x : y) & 1) ? 0xFFFFFF : 0;
      const std::vector<std::uint32_t> out = scale(src, w, h);
      const int n = columns ? w : h;
      std::vector<int> level(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        level[i] = static_cast<int>(out[columns ? i : static_cast<std::size_t>(i) * w] & 0xFF);
      int stripes = 0;
      int previous = -1;  // the last pure pixel
      for (int i = 0; i < n; ++i) {
        if (level[i] != 0 && level[i] != 255) continue;
        if (previous < 0 || level[i] != level[previous]) {
          ++stripes;
        } else {
          ASSERT_EQ(i, previous + 1)
              << "a stripe between " << previous << " and " << i << " has no pixel of its own";
        }
        if (previous >= 0) {
          const bool rising = level[i] > level[previous];
          for (int j = previous + 1; j <= i; ++j)
            ASSERT_TRUE(rising ? level[j] >= level[j - 1] : level[j] <= level[j - 1])
                << "pixel " << j << ": " << level[j - 1] << " then " << level[j];
        }
        previous = i;
      }
      EXPECT_EQ(stripes, columns ? kW : kH);
    }
  }
}

// Only some source rows change between frames: the rows written are exactly
// those whose picture changes, and the result is that of scaling the new
// picture whole, at exact multiples and between them.
struct ChangedRowsCase {
  int width, height;
};

class SharpScalerChangedRows : public ::testing::TestWithParam<ChangedRowsCase> {};

TEST_P(SharpScalerChangedRows, WritesExactlyTheRowsThatShowAChangedRow) {
  const int w = GetParam().width, h = GetParam().height;
  std::vector<std::uint32_t> before = checkerboard(), after = before;
  std::vector<std::uint8_t> changed(kH, 0);
  for (int row : {0, 57, 58, 120, 199}) {
    changed[row] = 1;
    for (int x = 0; x < kW; ++x) after[row * kW + x] = before[row * kW + x] ^ 0xFFFFFF;
  }
  std::vector<std::uint32_t> old_out = scale(before, w, h), new_out = scale(after, w, h);

  host::SharpScaler scaler;
  scaler.resize(w, h);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0xDEADBEEF);
  // Right after a resize every row is written.
  scaler.scale_changed(before.data(), changed.data(), out.data(), w);
  EXPECT_EQ(out, old_out);
  EXPECT_EQ(std::count(scaler.written().begin(), scaler.written().end(), 1), h);

  std::fill(out.begin(), out.end(), 0xDEADBEEF);
  scaler.scale_changed(after.data(), changed.data(), out.data(), w);
  ASSERT_EQ(scaler.written().size(), static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    auto row = [&](const std::vector<std::uint32_t>& v) {
      return std::vector<std::uint32_t>(v.begin() + y * w, v.begin() + (y + 1) * w);
    };
    bool differs = row(old_out) != row(new_out);
    ASSERT_EQ(scaler.written()[y] != 0, differs) << w << "x" << h << " row " << y;
    if (differs)
      ASSERT_EQ(row(out), row(new_out)) << w << "x" << h << " row " << y;
    else
      ASSERT_EQ(row(out), std::vector<std::uint32_t>(w, 0xDEADBEEF)) << "row " << y;
  }
}

// The changes lie within a band of source columns: in the rows written only the output
// columns that show the band are written, they cover every pixel that changes, and they hold
// the new picture.
TEST_P(SharpScalerChangedRows, WritesOnlyTheColumnsThatShowAChangedColumn) {
  const int w = GetParam().width, h = GetParam().height;
  const int first = 101, end = 139;
  std::vector<std::uint32_t> before = checkerboard(), after = before;
  std::vector<std::uint8_t> changed(kH, 0);
  for (int row : {0, 57, 58, 120, 199}) {
    changed[row] = 1;
    for (int x = first; x < end; ++x) after[row * kW + x] = before[row * kW + x] ^ 0xFFFFFF;
  }
  std::vector<std::uint32_t> old_out = scale(before, w, h), new_out = scale(after, w, h);

  host::SharpScaler scaler;
  scaler.resize(w, h);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0xDEADBEEF);
  scaler.scale_changed(before.data(), changed.data(), out.data(), w, first, end);
  EXPECT_EQ(out, old_out) << "right after a resize everything is written";

  std::fill(out.begin(), out.end(), 0xDEADBEEF);
  scaler.scale_changed(after.data(), changed.data(), out.data(), w, first, end);
  const host::SharpScaler::ColumnSpan span = scaler.written_columns();
  ASSERT_LT(span.first, span.end);
  EXPECT_LT(span.end - span.first, w / 2) << "the band, not the whole width";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const bool inside = scaler.written()[y] && x >= span.first && x < span.end;
      if (old_out[i] != new_out[i]) {
        ASSERT_TRUE(inside) << w << "x" << h << " pixel " << x << "," << y << " changes";
      }
      ASSERT_EQ(out[i], inside ? new_out[i] : 0xDEADBEEF) << w << "x" << h << " " << x << "," << y;
    }
  }

  // Nothing changed: nothing is written.
  std::fill(changed.begin(), changed.end(), 0);
  scaler.scale_changed(after.data(), changed.data(), out.data(), w, first, first);
  EXPECT_EQ(std::count(scaler.written().begin(), scaler.written().end(), 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SharpScalerChangedRows,
                         ::testing::Values(ChangedRowsCase{320, 200}, ChangedRowsCase{640, 400},
                                           ChangedRowsCase{960, 720}, ChangedRowsCase{533, 400},
                                           ChangedRowsCase{1600, 1200},
                                           ChangedRowsCase{1000, 751}));

}  // namespace
