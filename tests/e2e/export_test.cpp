// End-to-end tests of the exports of `morlevan`, run headless: --export-scale
// for frame dumps and the GIF, --loop and --from, --export-path, and the
// command lines they refuse. The periods and the bob positions the pictures
// are checked against are computed here, from the angle arithmetic's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ball.h"
#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/gif_file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartValues = "0,0,0,0,10,10,10,10,1,2,3,4,15";
// Left of this column stands the editor's column of numbers, right of it the bobs.
constexpr int kBobsFrom = 52;

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// A PNG's size, from its header.
Size png_size(const fs::path& path) {
  const std::string bytes = test_support::read_file(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
  auto word = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return v;
  };
  return {word(16), word(20)};
}

// A PNG's colour type, from its header: 3 for colour numbers and a palette, 2 for RGB.
int png_colour_type(const fs::path& path) {
  const std::string bytes = test_support::read_file(path);
  return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

// A GIF as a reader takes it: its screen, its images and the delays before each next one.
struct Gif {
  Size screen;
  std::vector<int> delays_cs;
  // The first image's colours, a pixel each, row after row.
  std::vector<std::uint32_t> first_image;
  int first_width = 0;
  // If asked for: the screen as each image leaves it, each drawn over the one before (the
  // writer disposes of none and sets no transparent colour), the first over black.
  std::vector<std::vector<std::uint32_t>> screens;
};

std::optional<Gif> read_gif(const fs::path& path, bool with_screens = false) {
  std::optional<test_support::GifFile> file = test_support::read_gif(path);
  if (!file || file->images.empty()) return std::nullopt;
  Gif gif;
  gif.screen = {file->width, file->height};
  for (const test_support::GifImage& image : file->images) gif.delays_cs.push_back(image.delay_cs);
  const test_support::GifImage& first = file->images[0];
  gif.first_width = first.width;
  for (std::size_t p = 0; p < first.numbers.size() && !first.colours.empty(); ++p)
    gif.first_image.push_back(first.rgb(p));
  if (with_screens)
    for (const test_support::GifShowing& showing : test_support::play_gif(*file))
      gif.screens.push_back(showing.screen);
  return gif;
}

// FNV-1a of a file's bytes.
std::uint64_t digest(const fs::path& path) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : test_support::read_file(path))
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

// Frames until every angle is back: the least common multiple of 360 / gcd(step, 360) over
// the four steps, a step of 0 or 360 leaving its term still.
int period_of(const std::vector<int>& steps) {
  int period = 1;
  for (int s : steps) period = std::lcm(period, 360 / std::gcd(s % 360 == 0 ? 360 : s, 360));
  return period;
}

using test_support::dump_file;
using test_support::dumped_frames;

// Whether a 320x200 picture shows anything right of the column.
bool shows_bobs(const test_support::DumpImage& image) {
  for (int y = 0; y < image.kHeight; ++y)
    for (int x = kBobsFrom; x < image.kWidth; ++x)
      if (image.at(x, y) != 0) return true;
  return false;
}

class Exports : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt", dir_ / "morlevan.fnt");
  }

  // Runs the program headless in the test's folder: its exit code.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {(fs::path(MORLEVAN_BINARY_DIR) / "morlevan").string(), "--headless",
                               "--no-config"});
    return test_support::run_process(args, dir_, "out.txt", "err.txt").exit_code;
  }
  std::string errors() const { return test_support::read_file(dir_ / "err.txt"); }

  test_support::TempFolder dir_;
};

// Today's files, recorded before the export scale existed: a run without --export-scale
// writes them byte for byte.
TEST_F(Exports, WithoutAnExportScaleTheFilesAreThoseOfBefore) {
  ASSERT_EQ(run({"--frames", "40", "--keys", "20:down 24:right", "--gif", "run.gif",
                 "--dump-frames", "dumps"}),
            0)
      << errors();
  EXPECT_EQ(digest(dir_ / "run.gif"), 0x1c94baa775a06629u);
  EXPECT_EQ(digest(dir_ / "dumps" / "000030.png"), 0x86825c5878b3d1b4u);
}

struct ScaleCase {
  std::vector<std::string> args;
  Size size;
};

TEST_F(Exports, DumpsAndTheGifHaveTheSizeOfTheScaleInTheWindowsShape) {
  const ScaleCase cases[] = {
      {{}, {320, 200}},
      {{"--export-scale", "1"}, {320, 240}},
      {{"--export-scale", "2"}, {640, 480}},
      {{"--export-scale", "3"}, {960, 720}},
      {{"--export-scale", "1", "--no-aspect"}, {320, 200}},
      {{"--export-scale", "2", "--no-aspect"}, {640, 400}},
      {{"--export-scale", "3", "--no-aspect"}, {960, 600}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove_all(dir_ / "dumps");
    std::vector<std::string> args = {"--frames", "8", "--gif", "run.gif", "--dump-frames", "dumps"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args), 0) << errors();
    for (std::uint64_t frame : {0, 8})
      EXPECT_EQ(png_size(dump_file(dir_ / "dumps", frame)), c.size);
    std::optional<Gif> gif = read_gif(dir_ / "run.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screen, c.size);
  }
}

// A 320x200 picture's pixels as RGB, or a scaled one's, through libpng's simplified reader.
struct Rgb {
  Size size;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * size.width + x];
  }
};

std::optional<Rgb> read_rgb(const fs::path& path) {
  std::optional<test_support::PngPicture> png = test_support::read_png(path);
  if (!png) return std::nullopt;
  Rgb rgb{{png->width, png->height}, {}};
  const std::vector<unsigned char>& bytes = png->rgb;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    rgb.pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                         bytes[i + 2]);
  return rgb;
}

// A scaled dump is the picture's pixels in blocks, each output pixel the picture's pixel
// under its centre: at 2 with square pixels each pixel is 2x2; at 2 in 4:3 each is 2 wide and
// every row 2 or 3 high, spread evenly (every 5 rows take 12). No seam is blended, so every
// dump keeps the picture's colours in a palette file, as the unscaled one does.
TEST_F(Exports, AScaledDumpShowsThePictureOfTheUnscaledOne) {
  ASSERT_EQ(run({"--frames", "12", "--dump-frames", "plain"}), 0) << errors();
  ASSERT_EQ(
      run({"--frames", "12", "--dump-frames", "square", "--export-scale", "2", "--no-aspect"}), 0)
      << errors();
  ASSERT_EQ(run({"--frames", "12", "--dump-frames", "shaped", "--export-scale", "2"}), 0)
      << errors();
  for (const char* dumps : {"plain", "square", "shaped"})
    EXPECT_EQ(png_colour_type(dump_file(dir_ / dumps, 12)), 3) << dumps;
  std::optional<Rgb> plain = read_rgb(dump_file(dir_ / "plain", 12));
  std::optional<Rgb> square = read_rgb(dump_file(dir_ / "square", 12));
  std::optional<Rgb> shaped = read_rgb(dump_file(dir_ / "shaped", 12));
  ASSERT_TRUE(plain && square && shaped);
  ASSERT_EQ(square->size, (Size{640, 400}));
  ASSERT_EQ(shaped->size, (Size{640, 480}));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      for (int j = 0; j < 4; ++j)
        ASSERT_EQ(square->at(2 * x + j % 2, 2 * y + j / 2), plain->at(x, y)) << x << "," << y;
  std::vector<int> heights(200, 0);
  for (int y = 0; y < 480; ++y) {
    // Output row y's centre, y + 1/2 of 480, lies in row (2y + 1) 200 / 960 of the picture.
    const int row = (2 * y + 1) * 200 / 960;
    ++heights[row];
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(shaped->at(x, y), plain->at(x / 2, row)) << x << "," << y;
  }
  for (int row = 0; row + 5 <= 200; ++row)
    ASSERT_EQ(
        heights[row] + heights[row + 1] + heights[row + 2] + heights[row + 3] + heights[row + 4],
        12)
        << "rows " << row << " to " << row + 4;
}

// At --export-scale 2 with 100 bobs every frame dump is a palette file, and each image of the
// GIF of the same run shows exactly the dump of its kept frame (a kept frame that shows what
// the one before it shows adds no image).
TEST_F(Exports, EveryImageOfAScaledGifIsTheScaledDumpOfItsFrame) {
  constexpr int kLast = 40;
  ASSERT_EQ(run({"--frames", std::to_string(kLast), "--values", "0,0,0,0,10,10,10,10,1,2,3,4,100",
                 "--export-scale", "2", "--gif", "run.gif", "--dump-frames", "dumps"}),
            0)
      << errors();
  std::vector<std::vector<std::uint32_t>> kept;
  for (int frame = 0; frame <= kLast; frame += 2) {
    const fs::path dump = dump_file(dir_ / "dumps", static_cast<std::uint64_t>(frame));
    EXPECT_EQ(png_colour_type(dump), 3) << frame;
    std::optional<Rgb> rgb = read_rgb(dump);
    ASSERT_TRUE(rgb && rgb->size == (Size{640, 480})) << frame;
    kept.push_back(rgb->pixels);
  }
  std::optional<Gif> gif = read_gif(dir_ / "run.gif", true);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->screen, (Size{640, 480}));
  std::size_t next = 0;
  for (std::size_t image = 0; image < gif->screens.size(); ++image) {
    ASSERT_LT(next, kept.size()) << "image " << image << " is more than the kept frames";
    const std::vector<std::uint32_t>& shown = gif->screens[image];
    int wrong = 0;
    for (std::size_t p = 0; p < shown.size(); ++p) wrong += shown[p] != kept[next][p];
    ASSERT_EQ(wrong, 0) << "image " << image << ", frame " << 2 * next;
    while (next < kept.size() && kept[next] == shown) ++next;
  }
  EXPECT_EQ(next, kept.size()) << "frames after the last image";
  EXPECT_GT(gif->screens.size(), kept.size() / 2) << "the bobs move";
}

struct LoopCase {
  const char* values;
  std::vector<int> steps;
};

TEST_F(Exports, ALoopGifHoldsOnePeriodFromTheFirstFrameWithBobs) {
  const LoopCase cases[] = {
      {kStartValues, {1, 2, 3, 4}},                      // 360 frames
      {"0,0,0,0,10,10,10,10,0,4,0,6,15", {0, 4, 0, 6}},  // zero speeds: 180 frames
  };
  ASSERT_NE(period_of(cases[0].steps), period_of(cases[1].steps));
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.values);
    fs::remove_all(dir_ / "dumps");
    fs::remove_all(dir_ / "around");
    const int period = period_of(c.steps);
    ASSERT_EQ(run({"--values", c.values, "--loop", "--gif", "loop.gif", "--dump-frames", "dumps"}),
              0)
        << errors();
    std::optional<Gif> gif = read_gif(dir_ / "loop.gif");
    ASSERT_TRUE(gif);
    const int total = std::accumulate(gif->delays_cs.begin(), gif->delays_cs.end(), 0);
    EXPECT_NEAR(total, period * 100 / 70.086, 2.0);
    // The first image is the whole screen, and it shows bobs.
    ASSERT_EQ(gif->first_width, 320);
    bool bobs = false;
    for (std::size_t p = 0; p < gif->first_image.size(); ++p)
      bobs = bobs || (static_cast<int>(p % 320) >= kBobsFrom && gif->first_image[p] != 0);
    EXPECT_TRUE(bobs) << "the first frame shows no bobs";

    // The dumps are the same period: the first shows bobs, the frame before it none, and the
    // frame after the last is the first again (no seam).
    std::vector<std::uint64_t> frames = dumped_frames(dir_ / "dumps");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(period));
    const std::uint64_t first = frames.front();
    EXPECT_EQ(frames.back(), first + period - 1);
    ASSERT_EQ(run({"--values", c.values, "--frames", std::to_string(first + period), "--from",
                   std::to_string(first - 1), "--dump-frames", "around"}),
              0)
        << errors();
    auto picture = [&](const fs::path& dir, std::uint64_t n) {
      return test_support::read_dump(dump_file(dir, n)).value_or(test_support::DumpImage{});
    };
    EXPECT_FALSE(shows_bobs(picture(dir_ / "around", first - 1)));
    EXPECT_TRUE(picture(dir_ / "around", first + period) == picture(dir_ / "dumps", first));
    EXPECT_FALSE(picture(dir_ / "dumps", first + period - 1) == picture(dir_ / "dumps", first));
  }
}

TEST_F(Exports, FromStartsTheDumpsAndTheGifAtItsFrame) {
  ASSERT_EQ(run({"--frames", "20", "--from", "15", "--dump-frames", "dumps", "--gif", "run.gif"}),
            0)
      << errors();
  EXPECT_EQ(dumped_frames(dir_ / "dumps"), (std::vector<std::uint64_t>{15, 16, 17, 18, 19, 20}));
  std::optional<Gif> gif = read_gif(dir_ / "run.gif");
  ASSERT_TRUE(gif);
  const int total = std::accumulate(gif->delays_cs.begin(), gif->delays_cs.end(), 0);
  EXPECT_NEAR(total, 6 * 100 / 70.086, 2.0);
}

// The rows of --export-path are where the pictures show the bob: with one bob, the top-left
// corner of the ball's pixels right of the column in the loop's frame k is the row of frame k.
TEST_F(Exports, ThePathsRowsAreWhereThePicturesDrawTheBob) {
  const char* values = "30,60,90,120,10,10,10,10,1,2,3,4,1";
  ASSERT_EQ(run({"--values", values, "--export-path", "path.csv"}), 0) << errors();
  ASSERT_EQ(run({"--values", values, "--loop", "--dump-frames", "dumps"}), 0) << errors();
  std::istringstream csv(test_support::read_file(dir_ / "path.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "frame,bob,x,y");
  std::vector<std::uint64_t> frames = dumped_frames(dir_ / "dumps");
  ASSERT_EQ(frames.size(), 360u);
  // The ball's own top-left pixel: its first row and column with a colour.
  int ball_left = test_support::kBallWidth, ball_top = test_support::kBallHeight;
  for (int r = 0; r < test_support::kBallHeight; ++r)
    for (int c = 0; c < test_support::kBallWidth; ++c)
      if (test_support::kBall[r][c] != 0) {
        ball_left = std::min(ball_left, c);
        ball_top = std::min(ball_top, r);
      }
  std::size_t rows = 0;
  while (std::getline(csv, line)) {
    int frame = 0, bob = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d", &frame, &bob, &x, &y), 4) << line;
    ASSERT_EQ(frame, static_cast<int>(rows));
    ASSERT_EQ(bob, 0);
    std::optional<test_support::DumpImage> image =
        test_support::read_dump(dump_file(dir_ / "dumps", frames[rows]));
    ASSERT_TRUE(image);
    int left = 320, top = 200;
    for (int py = 0; py < 200; ++py)
      for (int px = kBobsFrom; px < 320; ++px)
        if (image->at(px, py) != 0) {
          left = std::min(left, px);
          top = std::min(top, py);
        }
    ASSERT_EQ(left, x + ball_left) << line;
    ASSERT_EQ(top, y + ball_top) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 360u);
}

TEST_F(Exports, ThePathOfEveryBobOverOnePeriod) {
  ASSERT_EQ(run({"--values", "0,0,0,0,10,10,10,10,0,4,0,6,15", "--export-path", "path.csv"}), 0)
      << errors();
  const std::string csv = test_support::read_file(dir_ / "path.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 180 * 15);
  // The editor's worked example: bob 0 at (155, 95), bob 1 at (172, 110) in the first frame.
  EXPECT_EQ(csv.rfind("frame,bob,x,y\n0,0,155,95\n0,1,172,110\n", 0), 0u) << csv.substr(0, 60);
}

struct RefusedCase {
  std::vector<std::string> args;
  std::string message;
};

TEST_F(Exports, CommandLinesThatMakeNoSenseAreRefusedWithExitTwo) {
  const RefusedCase cases[] = {
      {{"--export-scale", "0"}, "--export-scale: '0' is not a whole number from 1 to 8"},
      {{"--export-scale", "9"}, "--export-scale: '9' is not a whole number from 1 to 8"},
      {{"--loop"}, "--loop needs --gif or --dump-frames"},
      {{"--loop", "--gif", "a.gif", "--frames", "9"}, "--loop ends the run after one period"},
      {{"--loop", "--gif", "a.gif", "--keys", "5:right"}, "leave out --keys"},
      {{"--from", "5"}, "--from starts the frame dumps and the GIF"},
      {{"--from", "x", "--gif", "a.gif"}, "--from: 'x' is not a frame number"},
      {{"--from", "9", "--frames", "8", "--gif", "a.gif"},
       "--from 9 is after the last frame (--frames 8)"},
      {{"--export-path", "p.csv", "--gif", "a.gif"},
       "--export-path writes the path and ends "
       "without a run; leave out --gif"},
      {{"--export-path", "p.csv", "--frames", "3"}, "leave out --frames"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), 2);
    EXPECT_NE(errors().find(c.message), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(dir_ / "a.gif"));
    EXPECT_FALSE(fs::exists(dir_ / "p.csv"));
  }
}

TEST_F(Exports, APathThatCannotBeWrittenEndsWithOneAndNamesTheFile) {
  fs::create_directories(dir_ / "taken.csv");
  EXPECT_EQ(run({"--export-path", "taken.csv"}), 1);
  EXPECT_NE(errors().find("--export-path: "), std::string::npos) << errors();
  EXPECT_NE(errors().find("taken.csv"), std::string::npos) << errors();
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.csv"));
}

}  // namespace
