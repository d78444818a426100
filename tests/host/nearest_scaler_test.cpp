// The exports' scaling: each output pixel the source pixel under its centre,
// rows of the monitor's shape spread evenly, the window's picture away from
// its seams, and only the changed rows written between frames.
#include "host/export/nearest_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/window/sharp_scaler.h"

namespace {

constexpr int kW = host::NearestScaler::kSourceWidth;
constexpr int kH = host::NearestScaler::kSourceHeight;

// Every source pixel a colour of its own that names it: x in the low 9 bits, y above.
std::vector<std::uint32_t> named_pixels() {
  std::vector<std::uint32_t> src(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) src[y * kW + x] = static_cast<std::uint32_t>(y << 9 | x);
  return src;
}

template <typename Pixel>
std::vector<Pixel> scale(const std::vector<Pixel>& src, int w, int h) {
  host::NearestScaler scaler;
  scaler.resize(w, h);
  std::vector<Pixel> out(static_cast<std::size_t>(w) * h, static_cast<Pixel>(0xDEADBEEF));
  scaler.scale(src.data(), out.data());
  return out;
}

struct Size {
  int width, height;
};

const Size kSizes[] = {{320, 200},   {320, 240}, {640, 480},  {960, 720}, {640, 400},
                       {2560, 1920}, {533, 400}, {1000, 751}, {100, 50}};

// Output pixel o of `out` lies over source pixel s of `source` when its centre, o + 1/2
// output pixels in, is within s's extent, from s to s + 1 source pixels in.
bool centre_within(int o, int out, int s, int source) {
  const long long centre = (2LL * o + 1) * source;  // in 1 / (2 out) source pixels
  return 2LL * s * out <= centre && centre < 2LL * (s + 1) * out;
}

TEST(NearestScaler, EveryOutputPixelIsTheSourcePixelUnderItsCentre) {
  const std::vector<std::uint32_t> src = named_pixels();
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const std::vector<std::uint32_t> out = scale(src, size.width, size.height);
    host::NearestScaler scaler;
    scaler.resize(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const std::uint32_t p = out[static_cast<std::size_t>(y) * size.width + x];
        const int sx = static_cast<int>(p & 511), sy = static_cast<int>(p >> 9);
        ASSERT_TRUE(sy < kH && centre_within(x, size.width, sx, kW) &&
                    centre_within(y, size.height, sy, kH))
            << "pixel " << x << "," << y << " shows " << sx << "," << sy;
        ASSERT_EQ(scaler.source_column(x), sx) << x;
        ASSERT_EQ(scaler.source_row(y), sy) << y;
      }
  }
}

// In the monitor's 4:3 the 200 rows take 240 N: each is 1.2 N rows tall on average, as the
// nearest whole numbers, and every 5 rows take exactly 6 N, so no stretch of the picture is
// taller than another.
struct ShapeCase {
  int height, shortest, tallest;
};

TEST(NearestScaler, RowsOfTheMonitorsShapeAreOfTwoHeightsSpreadEvenly) {
  const ShapeCase cases[] = {{240, 1, 2}, {480, 2, 3}, {720, 3, 4}, {960, 4, 5}};
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.height);
    std::vector<std::uint32_t> src(kW * kH);
    for (int y = 0; y < kH; ++y) std::fill_n(&src[y * kW], kW, static_cast<std::uint32_t>(y));
    const std::vector<std::uint32_t> out = scale(src, 320, c.height);
    // The height of each source row, which must show as one run of output rows, in order.
    std::vector<int> heights(kH, 0);
    for (int y = 0; y < c.height; ++y) {
      const std::uint32_t row = out[static_cast<std::size_t>(y) * 320];
      ASSERT_TRUE(y == 0 || row == out[static_cast<std::size_t>(y - 1) * 320] ||
                  row == out[static_cast<std::size_t>(y - 1) * 320] + 1)
          << "output row " << y << " shows row " << row;
      ++heights[row];
    }
    for (int y = 0; y < kH; ++y)
      ASSERT_TRUE(heights[y] == c.shortest || heights[y] == c.tallest)
          << "row " << y << " is " << heights[y] << " tall";
    for (int y = 0; y + 5 <= kH; ++y) {
      int five = 0;
      for (int j = 0; j < 5; ++j) five += heights[y + j];
      ASSERT_EQ(five, c.height / 40) << "rows " << y << " to " << y + 4;
    }
  }
}

// Where the window's sharp scaler shows a source pixel as it is, an export shows the same
// one: the two differ only in the rows and columns on either side of a seam, where the
// window blends.
TEST(NearestScaler, AwayFromItsSeamsTheExportIsTheWindowsPicture) {
  const std::vector<std::uint32_t> src = named_pixels();
  for (const Size& size : {Size{640, 480}, Size{960, 720}, Size{533, 400}, Size{640, 400}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const std::vector<std::uint32_t> exported = scale(src, size.width, size.height);
    host::SharpScaler window;
    window.resize(size.width, size.height);
    std::vector<std::uint32_t> shown(exported.size());
    window.scale(src.data(), shown.data(), size.width);
    host::NearestScaler scaler;
    scaler.resize(size.width, size.height);
    auto beside_seam = [](int o, int out, auto source_of) {
      return (o > 0 && source_of(o - 1) != source_of(o)) ||
             (o + 1 < out && source_of(o + 1) != source_of(o));
    };
    int differ = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * size.width + x;
        if (exported[i] == shown[i]) continue;
        ++differ;
        ASSERT_TRUE(beside_seam(x, size.width, [&](int o) { return scaler.source_column(o); }) ||
                    beside_seam(y, size.height, [&](int o) { return scaler.source_row(o); }))
            << "pixel " << x << "," << y;
      }
    if (size.height % kH != 0) {
      EXPECT_GT(differ, 0) << "the window blends its seam rows";
    } else if (size.width % kW == 0) {
      EXPECT_EQ(differ, 0) << "whole multiples have no seams";
    }
  }
}

// Colour numbers scale as pixels do.
TEST(NearestScaler, ColourNumbersScaleAsColoursDo) {
  std::mt19937 random(27);
  std::vector<std::uint32_t> wide(kW * kH);
  for (std::uint32_t& p : wide) p = random() & 0xFF;
  const std::vector<std::uint8_t> narrow(wide.begin(), wide.end());
  for (const Size& size : kSizes) {
    const std::vector<std::uint32_t> a = scale(wide, size.width, size.height);
    const std::vector<std::uint8_t> b = scale(narrow, size.width, size.height);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()))
        << size.width << "x" << size.height;
  }
}

// Some source rows change within a band of columns: the output rows written are exactly
// those that show a changed row, in them only the columns that show the band, covering
// every pixel that changes, and they hold the new picture scaled whole.
class NearestScalerChanges : public ::testing::TestWithParam<Size> {};

TEST_P(NearestScalerChanges, WritesOnlyWhatShowsAChangedRowAndColumn) {
  const int w = GetParam().width, h = GetParam().height;
  struct Band {
    int first, end;
  };
  for (const Band band : {Band{0, kW}, Band{101, 139}, Band{0, 1}, Band{319, 320}}) {
    SCOPED_TRACE(testing::Message()
                 << w << "x" << h << ", columns " << band.first << " to " << band.end);
    std::vector<std::uint32_t> before = named_pixels(), after = before;
    std::vector<std::uint8_t> changed(kH, 0);
    for (int row : {0, 57, 58, 120, 199}) {
      changed[row] = 1;
      for (int x = band.first; x < band.end; ++x) after[row * kW + x] ^= 0xFF0000;
    }
    const std::vector<std::uint32_t> old_out = scale(before, w, h), new_out = scale(after, w, h);
    host::NearestScaler scaler;
    scaler.resize(w, h);
    std::vector<std::uint32_t> out(old_out.size(), 0xDEADBEEF);
    scaler.scale_changed(after.data(), changed.data(), out.data(), band.first, band.end);
    const host::NearestScaler::ColumnSpan span = scaler.written_columns();
    ASSERT_EQ(scaler.written().size(), static_cast<std::size_t>(h));
    int written_rows = 0;
    for (int y = 0; y < h; ++y) {
      written_rows += scaler.written()[y];
      bool row_changes = false;
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const bool inside = scaler.written()[y] && x >= span.first && x < span.end;
        row_changes |= old_out[i] != new_out[i];
        if (old_out[i] != new_out[i]) {
          ASSERT_TRUE(inside) << "pixel " << x << "," << y;
        }
        ASSERT_EQ(out[i], inside ? new_out[i] : 0xDEADBEEF) << "pixel " << x << "," << y;
      }
      ASSERT_EQ(scaler.written()[y] != 0, row_changes) << "row " << y;
    }
    EXPECT_GT(written_rows, 0);
    EXPECT_LE(span.end - span.first, (band.end - band.first) * ((w + kW - 1) / kW) + 1)
        << "the band, not the whole width";
  }
  // Nothing changed: nothing is written.
  host::NearestScaler scaler;
  scaler.resize(w, h);
  const std::vector<std::uint32_t> src = named_pixels();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0xDEADBEEF);
  std::vector<std::uint8_t> changed(kH, 1);
  scaler.scale_changed(src.data(), changed.data(), out.data(), 40, 40);
  EXPECT_EQ(std::count(scaler.written().begin(), scaler.written().end(), 1), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xDEADBEEF), static_cast<long>(out.size()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NearestScalerChanges,
                         ::testing::Values(Size{320, 200}, Size{640, 480}, Size{960, 720},
                                           Size{640, 400}, Size{533, 400}, Size{1000, 751},
                                           Size{2560, 1920}),
                         [](const ::testing::TestParamInfo<Size>& param_info) {
                           return std::to_string(param_info.param.width) + "x" +
                                  std::to_string(param_info.param.height);
                         });

}  // namespace
