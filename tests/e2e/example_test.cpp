// End-to-end tests of the example program `vga-tricks`, run headless: its
// frame dumps checked against the scene (examples/vga_tricks.h) with each
// rule computed here: the colour every top page row shows between the raster
// bar changes, the block equal to its source and a step further each frame,
// the split screen from its line on, and the scroller one byte further.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "examples/vga_tricks.h"
#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace vga_tricks;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// A frame by which the message has filled the scroller, and the one after it.
constexpr std::uint64_t kFrame = 150;

using Image = test_support::DumpImage;

std::optional<Image> read_png(const fs::path& path) {
  return test_support::read_dump(path);
}

// A 6-bit DAC colour as the dump shows it: each component v as (v * 255 + 31) / 63.
std::uint32_t shown(const Rgb& c) {
  auto eight = [](int v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
  return eight(c.red) << 16 | eight(c.green) << 8 | eight(c.blue);
}
std::uint32_t shown(int index) {
  return shown(colour(index));
}

bool is_font_colour(std::uint32_t pixel) {
  for (int row = 1; row <= 7; ++row) {
    if (pixel == shown(row * kFontColourStep)) return true;
  }
  return false;
}

using RunResult = test_support::Ran;

// One run of the program in a folder of its own; the program reads the
// editor's font in its data folder, the build folder.
class ExampleRun {
 public:
  ExampleRun() = default;
  ExampleRun(const ExampleRun&) = delete;
  ExampleRun& operator=(const ExampleRun&) = delete;

  // The run's program: the built one, or a copy in the run's folder, whose
  // data folder is then that folder, without the font.
  void copy_program() {
    program_ = dir_ / "vga-tricks";
    fs::copy_file(fs::path(MORLEVAN_BINARY_DIR) / "vga-tricks", program_);
  }

  RunResult run(std::vector<std::string> args) {
    std::vector<std::string> argv = {program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_process(std::move(argv), dir_);
  }

  std::optional<Image> frame(std::uint64_t number) const {
    return read_png(test_support::dump_file(dir_ / "frames", number));
  }
  const fs::path& dir() const { return dir_; }

 private:
  test_support::TempFolder dir_;
  fs::path program_ = fs::path(MORLEVAN_BINARY_DIR) / "vga-tricks";
};

// Two frames in a row of one run, kFrame and kFrame + 1.
class ExampleE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new ExampleRun;
    result_ = run_->run(
        {"--headless", "--frames", std::to_string(kFrame + 1), "--dump-frames", "frames"});
    first_ = run_->frame(kFrame);
    second_ = run_->frame(kFrame + 1);
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(result_.exit_code, 0) << result_.out << result_.err;
    ASSERT_TRUE(first_.has_value() && second_.has_value()) << "frames missing";
  }

  // The block's left edge on its top row: the first pixel of the border colour.
  static int block_x(const Image& image) {
    for (int x = 0; x < kWidth; ++x) {
      if (image.at(x, kBlockY) == shown(kBorderColour)) return x;
    }
    return -1;
  }
  static bool in_block(int x, int y, int x_block) {
    return x >= x_block && x < x_block + kBlockWidth && y >= kBlockY && y < kBlockY + kBlockHeight;
  }

  static inline ExampleRun* run_ = nullptr;
  static inline RunResult result_;
  static inline std::optional<Image> first_, second_;
};

// The first top page row that no title reaches.
constexpr int kBelowTitle = 12;

TEST_F(ExampleE2eTest, RasterBarsColourTheBackgroundFromTheLinesTheyWereWrittenFor) {
  for (const Image* image : {&*first_, &*second_}) {
    const int x_block = block_x(*image);
    for (int y = kBelowTitle; y < kSplitRow; ++y) {
      // Row y is first scanned on line 2y.
      const std::uint32_t expected = shown(background_at(2 * y));
      for (int x = 0; x < kWidth; ++x) {
        if (in_block(x, y, x_block)) continue;
        ASSERT_EQ(image->at(x, y), expected) << "pixel " << x << ", row " << y;
      }
    }
  }
  // Three bars, each of its own colour, and black between them.
  EXPECT_EQ(first_->at(0, kBarTop[0] / 2), 0u);
  EXPECT_EQ(first_->at(0, kBarTop[0] / 2 + 8), shown(bar_colour(0, 7)));
  EXPECT_EQ(first_->at(0, kBarTop[1] / 2 + 1), shown(bar_colour(1, 0)));
  EXPECT_EQ(first_->at(0, kBarTop[2] / 2 + 16), shown(bar_colour(2, 15)));
  EXPECT_EQ(first_->at(0, kBarTop[2] / 2 + 17), 0u);
}

TEST_F(ExampleE2eTest, TheTitleRowsShowOnlyTheFontOnBlack) {
  int font_pixels = 0;
  for (int y = 0; y < kBelowTitle; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t pixel = first_->at(x, y);
      ASSERT_TRUE(pixel == 0 || is_font_colour(pixel)) << x << ", " << y;
      font_pixels += pixel != 0;
    }
  }
  EXPECT_GT(font_pixels, 100);
}

TEST_F(ExampleE2eTest, TheCopiedBlockEqualsItsSourceAndMovesAStepAFrame) {
  const int x_first = block_x(*first_);
  const int x_second = block_x(*second_);
  ASSERT_GE(x_first, 0);
  ASSERT_GE(x_second, 0);
  EXPECT_EQ(x_first % 4, 0) << "the copy moves whole bytes";
  EXPECT_EQ(std::abs(x_second - x_first), kBlockStep);
  for (const auto& [image, x_block] : {std::pair{&*first_, x_first}, {&*second_, x_second}}) {
    for (int y = 0; y < kBlockHeight; ++y) {
      for (int x = 0; x < kBlockWidth; ++x) {
        ASSERT_EQ(image->at(x_block + x, kBlockY + y), shown(block_colour(x, y)))
            << "block pixel " << x << ", " << y;
      }
    }
  }
}

TEST_F(ExampleE2eTest, TheSplitScreenStartsAtItsLineWithTheRuler) {
  for (int x = 0; x < kWidth; ++x) {
    ASSERT_EQ(first_->at(x, kSplitRow), shown(kRulerColour)) << x;
    ASSERT_NE(first_->at(x, kSplitRow - 1), shown(kRulerColour)) << x;
  }
  // What the top page holds under the split never shows.
  for (int y = kSplitRow; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ASSERT_NE(first_->at(x, y), shown(kHiddenColour)) << y;
  }
}

TEST_F(ExampleE2eTest, TheScrollerShowsTheMessageInItsRowsOnly) {
  const int text_first = kSplitRow + kTextRow;
  const int text_end = text_first + kTextRows;
  int font_pixels = 0;
  for (int y = kSplitRow + 1; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t pixel = first_->at(x, y);
      if (y < text_first || y >= text_end) {
        ASSERT_EQ(pixel, 0u) << x << ", " << y;
      } else {
        ASSERT_TRUE(pixel == 0 || is_font_colour(pixel)) << x << ", " << y;
        font_pixels += pixel != 0;
        // Each row of the font is shown on two rows.
        if ((y - text_first) % 2 == 1) {
          ASSERT_EQ(pixel, first_->at(x, y - 1)) << x << ", " << y;
        }
      }
    }
  }
  EXPECT_GT(font_pixels, 500) << "the message fills the scroller";
}

TEST_F(ExampleE2eTest, TheScrollerMovesOneByteLeftAFrame) {
  int font_pixels = 0;
  for (int x = 0; x < kWidth; ++x)
    font_pixels += is_font_colour(first_->at(x, kSplitRow + kTextRow + 6));
  ASSERT_GT(font_pixels, 20) << "a scroller row with text in it";
  for (int y = kSplitRow; y < kHeight; ++y) {
    for (int x = 0; x + 4 < kWidth; ++x) {
      ASSERT_EQ(second_->at(x, y), first_->at(x + 4, y)) << x << ", " << y;
    }
  }
}

TEST(ExampleRunTest, WithoutTheFontInItsDataFolderItEndsWithAnErrorNamingIt) {
  ExampleRun run;
  run.copy_program();
  const RunResult result = run.run({"--headless", "--frames", "5"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("FONT file"), std::string::npos) << result.out;
}

TEST(ExampleRunTest, RefusesAnUnknownOption) {
  ExampleRun run;
  const RunResult result = run.run({"--headless", "--colour"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("unknown option '--colour'"), std::string::npos) << result.err;
}

TEST(ExampleRunTest, EndsAfterTheFrameAskedFor) {
  ExampleRun run;
  const RunResult result = run.run({"--headless", "--frames", "3", "--dump-frames", "frames"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_TRUE(run.frame(3).has_value());
  EXPECT_FALSE(run.frame(4).has_value());
}

TEST(ExampleRunTest, ADumpFolderThatHoldsFramesIsRefusedAsTheEditorRefusesIt) {
  ExampleRun run;
  fs::create_directory(run.dir() / "frames");
  { std::ofstream(run.dir() / "frames" / "000007.png") << "a frame of an earlier run"; }
  const RunResult result = run.run({"--headless", "--frames", "3", "--dump-frames", "frames"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            "vga-tricks: --dump-frames: frames already holds frames (000007.png); give a new or "
            "empty folder, or remove them\n");
  EXPECT_FALSE(run.frame(0).has_value());
  EXPECT_EQ(test_support::read_file(run.dir() / "frames" / "000007.png"),
            "a frame of an earlier run");
}

TEST(ExampleRunTest, WithoutFramesItSaysAtOnceThatItRunsUntilInterrupted) {
  ExampleRun run;
  const pid_t pid = test_support::start_process(
      {(fs::path(MORLEVAN_BINARY_DIR) / "vga-tricks").string(), "--headless"}, run.dir(),
      "stdout.txt", "stderr.txt");
  const std::string notice = "vga-tricks: no --frames: it runs until interrupted (Ctrl+C)\n";
  for (int i = 0; i < 500 && test_support::read_file(run.dir() / "stderr.txt").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGTERM);
  EXPECT_EQ(test_support::wait_for_exit(pid), 0);
  EXPECT_EQ(test_support::read_file(run.dir() / "stderr.txt"), notice);
}

}  // namespace
