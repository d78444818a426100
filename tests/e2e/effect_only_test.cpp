// End-to-end tests of the effect alone and of seamless loops, run headless:
// --effect-only against the same run without it (the column's cells black,
// every other pixel the same), with the editor's font and with fonts of other
// sizes made by the font tool; --loop over a period of an odd number of
// frames; and the loop GIF of the window's one key, the same bytes every time.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFramesPerSecond = 70.086;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool operator==(const Picture&) const = default;
};

std::optional<Picture> read_picture(const fs::path& path) {
  std::optional<test_support::PngPicture> png = test_support::read_png(path);
  if (!png) return std::nullopt;
  Picture picture{png->width, png->height, {}};
  for (std::size_t i = 0; i + 2 < png->rgb.size(); i += 3)
    picture.pixels.push_back(std::uint32_t{png->rgb[i]} << 16 |
                             std::uint32_t{png->rgb[i + 1]} << 8 | png->rgb[i + 2]);
  return picture;
}

// One image of a GIF as a reader shows it: drawn over the ones before, from `start_cs`
// on, for `delay_cs`.
struct Shown {
  int start_cs = 0, delay_cs = 0;
  Picture canvas;
};

std::vector<Shown> read_gif(const fs::path& path) {
  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  if (file == nullptr) return {};
  std::vector<Shown> shown;
  if (DGifSlurp(file) == GIF_OK) {
    Picture canvas{file->SWidth, file->SHeight,
                   std::vector<std::uint32_t>(static_cast<std::size_t>(file->SWidth) *
                                              static_cast<std::size_t>(file->SHeight))};
    int start_cs = 0;
    for (int i = 0; i < file->ImageCount; ++i) {
      const SavedImage& image = file->SavedImages[i];
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(file, i, &control);
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : file->SColorMap;
      for (int y = 0; y < d.Height && map != nullptr; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const int number = image.RasterBits[y * d.Width + x];
          if (number == control.TransparentColor || x + d.Left >= canvas.width ||
              y + d.Top >= canvas.height)
            continue;
          const GifColorType c = map->Colors[number];
          canvas.pixels[static_cast<std::size_t>(y + d.Top) * canvas.width + x + d.Left] =
              std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
        }
      shown.push_back({start_cs, control.DelayTime, canvas});
      start_cs += control.DelayTime;
    }
  }
  DGifCloseFile(file, &code);
  return shown;
}

// What a GIF kept frame `frame` of its run as: the image shown halfway between its start
// and the next kept frame's, a centisecond or more from either.
const Picture* gif_frame(const std::vector<Shown>& gif, std::uint64_t frame) {
  const int t = static_cast<int>(static_cast<double>(frame + 1) * 100.0 / kFramesPerSecond);
  const Picture* found = nullptr;
  for (const Shown& s : gif)
    if (s.start_cs <= t) found = &s.canvas;
  return found;
}

using test_support::dump_file;
using test_support::dumped_frames;

// The column's cells in a picture of the export: columns below `width`, rows below `rows`.
struct Cells {
  int width = 0, rows = 0;
};

// Checks that `effect` is `plain` with the cells black; counts the pixels of `plain` in the
// cells that are not black into `hidden`.
void expect_effect_alone(const Picture& plain, const Picture& effect, Cells cells,
                         const std::string& what, int& hidden) {
  ASSERT_EQ(effect.width, plain.width) << what;
  ASSERT_EQ(effect.height, plain.height) << what;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      if (x < cells.width && y < cells.rows) {
        ASSERT_EQ(effect.at(x, y), 0u) << what << ": in the column's cells at " << x << "," << y;
        hidden += plain.at(x, y) != 0;
      } else {
        ASSERT_EQ(effect.at(x, y), plain.at(x, y))
            << what << ": outside the cells at " << x << "," << y;
      }
    }
}

class EffectOnly : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("morlevan-effect-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(kBuild / "morlevan.fnt", dir_ / "morlevan.fnt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `program` of the build in the test's folder: its exit code.
  int run_program(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), (kBuild / program).string());
    pid_t pid = test_support::start_process(args, dir_, (dir_ / "out.txt").string(),
                                            (dir_ / "err.txt").string());
    return test_support::wait_for_exit(pid);
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--no-config"});
    return run_program("morlevan", std::move(args));
  }
  std::string errors() const { return test_support::read_file(dir_ / "err.txt"); }

  // Runs `args` with dumps and a GIF into `name`/ and `name`.gif, then the same with
  // --effect-only into `name`-effect/ and `name`-effect.gif, and checks every dump and
  // every kept frame of the GIFs against each other; the number of pixels hidden.
  int compare_runs(const std::string& name, const std::vector<std::string>& args, int last_frame,
                   Cells cells) {
    for (bool effect_only : {false, true}) {
      const std::string out = name + (effect_only ? "-effect" : "");
      std::vector<std::string> all = args;
      all.insert(all.end(), {"--frames", std::to_string(last_frame), "--dump-frames", out, "--gif",
                             out + ".gif"});
      if (effect_only) all.push_back("--effect-only");
      EXPECT_EQ(run(all), 0) << errors();
    }
    const std::vector<Shown> plain_gif = read_gif(dir_ / (name + ".gif"));
    const std::vector<Shown> effect_gif = read_gif(dir_ / (name + "-effect.gif"));
    EXPECT_FALSE(plain_gif.empty() || effect_gif.empty());
    int hidden = 0;
    for (int frame = 0; frame <= last_frame; ++frame) {
      const std::string what = name + " frame " + std::to_string(frame);
      std::optional<Picture> plain = read_picture(dump_file(dir_ / name, frame));
      std::optional<Picture> effect = read_picture(dump_file(dir_ / (name + "-effect"), frame));
      EXPECT_TRUE(plain && effect) << what;
      if (!plain || !effect) return hidden;
      expect_effect_alone(*plain, *effect, cells, what, hidden);
      if (frame % 2 != 0 || testing::Test::HasFailure()) continue;
      // The GIFs keep every other frame: each as its dump shows it.
      const Picture* plain_kept = gif_frame(plain_gif, frame);
      const Picture* effect_kept = gif_frame(effect_gif, frame);
      EXPECT_TRUE(plain_kept && *plain_kept == *plain) << what << " of the GIF";
      EXPECT_TRUE(effect_kept && *effect_kept == *effect) << what << " of the --effect-only GIF";
    }
    return hidden;
  }

  const fs::path kBuild = MORLEVAN_BINARY_DIR;
  fs::path dir_;
};

struct ScaleCase {
  std::vector<std::string> args;
  Cells cells;  // the editor's font: 6 pixels wide, 8 high, entries 8 rows apart
};

TEST_F(EffectOnly, TheColumnsCellsAreBlackAndEveryOtherPixelIsTheFramesAtEveryScale) {
  const ScaleCase cases[] = {
      {{}, {24, 104}},
      {{"--export-scale", "2", "--no-aspect"}, {48, 208}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"--keys", "6:down 12:right 18:down 24:down 30:left"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string name = c.args.empty() ? "plain" : "scaled";
    EXPECT_GT(compare_runs(name, args, 40, c.cells), 0) << "the column was never there to hide";
  }
}

// A glyph sheet for the font tool: every glyph solid in colour 112 but the space, which is
// blank, in the widths given.
struct FontCase {
  const char* what;
  int height, hash, space, digit, zero;  // zero: the width of '0', the digit every entry shows
  Cells cells;
};

std::string sheet_of(const FontCase& c) {
  std::string sheet = "height " + std::to_string(c.height) + "\ncolour . 0\ncolour 1 112\n";
  for (char ch = 32; ch <= 126; ++ch) {
    int width = ch == '#'                ? c.hash
                : ch == ' '              ? c.space
                : ch == '0'              ? c.zero
                : ch >= '1' && ch <= '9' ? c.digit
                                         : 2;
    sheet += std::string("glyph '") + ch + "' width " + std::to_string(width) + "\n";
    for (int row = 0; row < c.height; ++row)
      sheet += "|" + std::string(static_cast<std::size_t>(width), ch == ' ' ? '.' : '1') + "|\n";
  }
  return sheet;
}

// The cells follow the font the editor loaded from the drive: a space wider than the marker
// and a widest digit wider than the editor's font reach further right, and glyphs taller
// than the entries' rows further down; the font's glyphs reach the cells' last column and
// row, so a mask a pixel short leaves them showing.
TEST_F(EffectOnly, TheCellsAreMeasuredFromTheFontOnTheDrive) {
  const FontCase cases[] = {
      {"a wide space and a wide zero", 5, 7, 9, 3, 7, {30, 101}},
      {"glyphs taller than the rows between entries", 12, 4, 4, 4, 4, {16, 108}},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "fonts");
    fs::create_directory(dir_ / "fonts");
    std::ofstream(dir_ / "font.sheet") << sheet_of(c);
    ASSERT_EQ(run_program("morlevan-font", {"build", "font.sheet", "fonts/morlevan.fnt"}), 0)
        << errors();
    for (const char* out : {"font", "font-effect"}) fs::remove_all(dir_ / out);
    const int hidden = compare_runs("font", {"--drive", "fonts", "--keys", "4:down"}, 8, c.cells);
    // Entry 1 ("000" after a space) reaches the last column, entry 12 the last row.
    std::optional<Picture> plain = read_picture(dump_file(dir_ / "font", 8));
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->at(c.cells.width - 1, 8), 0u);
    EXPECT_NE(plain->at(c.space, c.cells.rows - 1), 0u);
    EXPECT_GT(hidden, 0);
  }
}

TEST_F(EffectOnly, AHeadlessRunWithoutDumpsOrAGifIsRefused) {
  EXPECT_EQ(run({"--effect-only", "--frames", "5"}), 2);
  EXPECT_NE(errors().find("--effect-only hides the editor's column from the frame dumps and the "
                          "GIF, and a headless run without --dump-frames or --gif makes neither"),
            std::string::npos)
      << errors();
  EXPECT_EQ(run({"--effect-only", "--export-path", "p.csv"}), 2);
  EXPECT_NE(errors().find("leave out --effect-only"), std::string::npos) << errors();
  EXPECT_FALSE(fs::exists(dir_ / "p.csv"));
}

// Steps 8, 40, 24 and 72: 45, 9, 15 and 5 frames until each angle is back, a period of 45.
constexpr const char* kOddPeriodValues = "0,0,0,0,10,10,10,10,8,40,24,72,15";
constexpr int kOddPeriod = 45;

// A GIF keeps every other frame: over one period of 45 frames it would end on frame 44, held
// for one frame only, and start again. Two periods end on frame 88, held for two, and the
// next frame, 90, is the first again.
TEST_F(EffectOnly, ALoopGifOfAnOddPeriodHoldsTwoPeriodsAndLoopsWithoutASeam) {
  ASSERT_EQ(
      run({"--values", kOddPeriodValues, "--loop", "--gif", "loop.gif", "--dump-frames", "dumps"}),
      0)
      << errors();
  const std::vector<std::uint64_t> frames = dumped_frames(dir_ / "dumps");
  ASSERT_EQ(frames.size(), 2u * kOddPeriod);
  const std::uint64_t first = frames.front();
  EXPECT_EQ(frames.back(), first + 2 * kOddPeriod - 1);

  const std::vector<Shown> gif = read_gif(dir_ / "loop.gif");
  ASSERT_EQ(gif.size(), static_cast<std::size_t>(kOddPeriod));
  for (const Shown& s : gif) EXPECT_TRUE(s.delay_cs == 2 || s.delay_cs == 3) << s.delay_cs;
  EXPECT_NEAR(gif.back().start_cs + gif.back().delay_cs, 2 * kOddPeriod * 100 / kFramesPerSecond,
              1.0);
  for (std::size_t k = 0; k < gif.size(); ++k) {
    std::optional<Picture> dump = read_picture(dump_file(dir_ / "dumps", first + 2 * k));
    ASSERT_TRUE(dump);
    EXPECT_TRUE(gif[k].canvas == *dump) << "image " << k << " is not frame " << first + 2 * k;
  }

  // The frame after the loop's last is its first again.
  ASSERT_EQ(run({"--values", kOddPeriodValues, "--frames", std::to_string(first + 2 * kOddPeriod),
                 "--from", std::to_string(first + 2 * kOddPeriod), "--dump-frames", "after"}),
            0)
      << errors();
  EXPECT_TRUE(read_picture(dump_file(dir_ / "after", first + 2 * kOddPeriod)) ==
              read_picture(dump_file(dir_ / "dumps", first)));
}

// Frame dumps alone loop without a seam over one period, odd or not.
TEST_F(EffectOnly, LoopDumpsAloneOfAnOddPeriodHoldOnePeriod) {
  ASSERT_EQ(run({"--values", kOddPeriodValues, "--loop", "--dump-frames", "dumps"}), 0) << errors();
  EXPECT_EQ(dumped_frames(dir_ / "dumps").size(), static_cast<std::size_t>(kOddPeriod));
}

struct LoopGifCase {
  std::vector<std::string> args;
  int width, height;
  Cells cells;  // the editor's column at the export's size
};

// The window's loop in one key saves what this command line makes: the same bytes every
// time, the effect alone, in the window's shape at twice the picture.
TEST_F(EffectOnly, TheLoopGifCommandMakesTheSameBytesEveryTimeWithTheEffectAlone) {
  const LoopGifCase cases[] = {
      {{}, 640, 480, {48, 249}},
      {{"--no-aspect"}, 640, 400, {48, 208}},
  };
  for (const LoopGifCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto make = [&](const std::string& gif, bool effect_only) {
      std::vector<std::string> args = {"--headless", "--loop", "--export-scale", "2",
                                       "--gif",      gif,      "--values",       kOddPeriodValues};
      if (effect_only) args.push_back("--effect-only");
      args.insert(args.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(run_program("morlevan", args), 0) << errors();
      return test_support::read_file(dir_ / gif);
    };
    const std::string once = make("once.gif", true);
    EXPECT_FALSE(once.empty());
    EXPECT_TRUE(make("again.gif", true) == once) << "two runs made different GIFs";
    make("plain.gif", false);
    const std::vector<Shown> effect = read_gif(dir_ / "once.gif");
    const std::vector<Shown> plain = read_gif(dir_ / "plain.gif");
    ASSERT_FALSE(plain.empty() || effect.empty());
    EXPECT_EQ(effect.size(), static_cast<std::size_t>(kOddPeriod));
    EXPECT_EQ(effect[0].canvas.width, c.width);
    EXPECT_EQ(effect[0].canvas.height, c.height);
    // The first image against the one made with the column: black where the column is.
    int column = 0;
    for (int y = 0; y < c.cells.rows; ++y)
      for (int x = 0; x < c.cells.width; ++x) {
        ASSERT_EQ(effect[0].canvas.at(x, y), 0u) << x << "," << y;
        column += plain[0].canvas.at(x, y) != 0;
      }
    EXPECT_GT(column, 0) << "the column was never there to hide";
  }
}

}  // namespace
