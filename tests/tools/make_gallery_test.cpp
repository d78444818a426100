// The gallery picture: each effect's cell is its frame 240 as the program
// dumps it, right of the column and in the monitor's shape, in the order of
// the file names, with its name under it; a damaged effect or a failed run
// writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Both roots are macros set by the build, so the paths below do not depend on the folder the test
// is started in.
const fs::path kBuild = MORLEVAN_BINARY_DIR;
const fs::path kSource = MORLEVAN_SOURCE_DIR;
const fs::path kTool = kBuild / "make-gallery";
const fs::path kSheet = kSource / "assets/morlevan.sheet";

// The layout the README's picture has: cells of 240 columns and 240 shown
// rows, a band of 28 rows for the name, 8 between cells, 4 a row.
constexpr int kCell = 240, kBand = 28, kGap = 8, kColumns = 4, kLeft = 48;

using test_support::Ran;

// GoogleTest makes a new fixture for each test, so each has its own temporary folder, with the
// effects in a subfolder apart from the outputs.
class MakeGallery : public testing::Test {
 protected:
  MakeGallery() : dir_(test_support::make_temp_dir()) { fs::create_directory(presets()); }
  ~MakeGallery() override {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path presets() const { return dir_ / "presets"; }
  void effect(const std::string& file, const std::string& values) {
    std::ofstream(presets() / file) << "# an effect\nvalues: " << values << "\n";
  }
  Ran run(std::vector<std::string> args) {
    return test_support::run_process(std::move(args), dir_, "out.txt", "err.txt");
  }
  // Frame 240 of a run from `values`, as the program dumps it.
  test_support::DumpImage frame_of(const std::string& values, const std::string& folder) {
    // With 240 as both the last frame and the first one dumped, only 000240.png is of interest.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    const Ran ran =
        run({(kBuild / "morlevan").string(), "--headless", "--no-config", "--values", values,
             "--frames", "240", "--from", "240", "--dump-frames", (dir_ / folder).string()});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    std::optional<test_support::DumpImage> frame =
        test_support::read_dump(dir_ / folder / "000240.png");
    EXPECT_TRUE(frame);
    return frame.value_or(test_support::DumpImage{});
  }
  fs::path dir_;
};

std::uint32_t pixel(const test_support::PngPicture& p, int x, int y) {
  // Three bytes a pixel, rows without padding: in a picture 1000 wide, (8, 8) starts at byte (8 *
  // 1000 + 8) * 3 = 24024.
  const unsigned char* c = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
  return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

TEST_F(MakeGallery, EachCellIsItsEffectsFrameWithItsName) {
  const std::vector<std::string> values = {"0,0,0,0,6,12,6,12,2,4,2,4,60",
                                           "0,90,0,90,9,9,9,9,2,2,4,4,40"};
  // The second file name comes first.
  effect("2-figure-eight.txt", values[0]);
  // Written after the other file, so the order of creation differs from the order of the names.
  effect("1-ring.txt", values[1]);
  const fs::path out = dir_ / "gallery.png";
  const Ran ran = run({kTool.string(), (kBuild / "morlevan").string(), presets().string(),
                       kSheet.string(), out.string()});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "make-gallery: 2 effects in " + out.string() + "\n");
  const std::optional<test_support::PngPicture> gallery = test_support::read_png(out);
  ASSERT_TRUE(gallery);
  // The width is that of four columns even for two effects: 4 * 248 + 8 = 1000. One row gives a
  // height of 240 + 28 + 16 = 284.
  EXPECT_EQ(gallery->width, kColumns * (kCell + kGap) + kGap);
  EXPECT_EQ(gallery->height, kCell + kBand + 2 * kGap);

  // In the order of the file names, hence values[1] first; each run dumps into its own folder.
  const test_support::DumpImage frames[] = {frame_of(values[1], "ring"),
                                            frame_of(values[0], "eight")};
  for (int cell = 0; cell < 2; ++cell) {
    SCOPED_TRACE(cell);
    const int x0 = kGap + cell * (kCell + kGap), y0 = kGap;
    int wrong = 0, lit_name = 0;
    // The 200 rows of a frame are stretched to 240 by repeating every fifth one or so: y 0 and 1
    // both show row 0, y 2 shows row 1, y 239 shows row 199. Mismatches are counted, so a wrong
    // cell gives one failure, not thousands.
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x)
        wrong += pixel(*gallery, x0 + x, y0 + y) != frames[cell].at(kLeft + x, y * 200 / 240);
    EXPECT_EQ(wrong, 0);
    for (int y = kCell; y < kCell + kBand; ++y)
      for (int x = 0; x < kCell; ++x) lit_name += pixel(*gallery, x0 + x, y0 + y) != 0;
    EXPECT_GT(lit_name, 50) << "no name under the effect";
  }
  // "figure eight" is longer than "ring": its name's pixels reach further out.
  auto name_span = [&](int cell) {
    // Both start outside the cell, so the first lit pixel sets them. A band with none gives -241;
    // the count of lit pixels above is what catches a missing name.
    int least = kCell, most = -1;
    for (int y = kCell; y < kCell + kBand; ++y)
      for (int x = 0; x < kCell; ++x)
        if (pixel(*gallery, kGap + cell * (kCell + kGap) + x, kGap + y) != 0)
          least = std::min(least, x), most = std::max(most, x);
    return most - least;
  };
  EXPECT_GT(name_span(1), 2 * name_span(0));
}

TEST_F(MakeGallery, ADamagedEffectOrAFailedRunWritesNothing) {
  effect("1-ring.txt", "0,90,0,90,9,9,9,9,2,2,4,4,40");
  std::ofstream(presets() / "2-broken.txt") << "values: 1,2\n";
  const fs::path out = dir_ / "gallery.png";
  const Ran damaged = run({kTool.string(), (kBuild / "morlevan").string(), presets().string(),
                           kSheet.string(), out.string()});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_NE(damaged.err.find((presets() / "2-broken.txt").string() + ":1: "), std::string::npos)
      << damaged.err;
  EXPECT_FALSE(fs::exists(out));

  // With the damaged file gone, the next run gets as far as starting the program.
  fs::remove(presets() / "2-broken.txt");
  const Ran failed =
      run({kTool.string(), "/bin/false", presets().string(), kSheet.string(), out.string()});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find("/bin/false failed for the effect 'ring'"), std::string::npos)
      << failed.err;
  EXPECT_FALSE(fs::exists(out));
  // Besides the effects, only the captured outputs, both .txt, may remain after the two failures.
  for (const fs::directory_entry& e : fs::directory_iterator(dir_))
    EXPECT_TRUE(e.path().filename() == "presets" || e.path().extension() == ".txt")
        << e.path() << " left behind";

  // Wrong arguments exit with 2, unlike the 1 of a run that failed.
  const Ran usage = run({kTool.string(), presets().string()});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("usage: make-gallery"), std::string::npos) << usage.err;
}

}  // namespace
