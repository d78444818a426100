// The GIF of a run: every other frame, delays of 2 and 3 centiseconds that
// add up to the run's virtual time, and the pictures' colours as they were.
#include "host/export/gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "host/export/png_writer.h"
#include "host/export/recording.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/gif_file.h"
#include "tests/support/scanned_scene.h"
#include "tests/support/temp_folder.h"

namespace {

pc::Picture picture_of(std::uint64_t frame) {
  pc::Picture p;
  for (int y = 0; y < pc::Picture::kLines; ++y)
    for (int x = 0; x < pc::Picture::kWidth; ++x)
      p.pixels[y * pc::Picture::kWidth + x] =
          (x + static_cast<int>(frame)) % 7 == 0 ? 0xFF8000 : (y / 2 == 5 ? 0x0000FF : 0);
  return p;
}

// Frame f's start in whole centiseconds from frame 0's.
long centiseconds_of(std::uint64_t frame) {
  return static_cast<long>((pc::Vga::frame_start(frame) - pc::Vga::frame_start(0) + 5'000'000'000) /
                           10'000'000'000);
}

TEST(GifWriter, KeepsEveryOtherFrameAtTheDisplaysSpeed) {
  for (std::uint64_t frames : {1u, 2u, 71u, 700u}) {
    const test_support::TempFolder dir;
    std::string path = (dir / "run.gif").string();
    std::string error;
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
    ASSERT_TRUE(gif) << error;
    for (std::uint64_t f = 0; f < frames; ++f)
      EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f), error)) << error;
    ASSERT_TRUE(gif->finish(pc::Vga::frame_start(frames), error)) << error;

    std::optional<test_support::GifFile> file = test_support::read_gif(path);
    ASSERT_TRUE(file);
    const int image_count = static_cast<int>(file->images.size());
    ASSERT_EQ(static_cast<std::uint64_t>(image_count), (frames + 1) / 2) << frames;
    long total_cs = 0;
    for (int i = 0; i < image_count; ++i) {
      const test_support::GifImage& image = file->images[i];
      int delay = image.delay_cs;
      if (frames > 1 && i + 1 < image_count) {
        EXPECT_GE(delay, 2);
        EXPECT_LE(delay, 3);
      }
      total_cs += delay;
      // Kept frame i is frame 2i: its pixels through the frame's colour map.
      ASSERT_FALSE(image.colours.empty());
      ASSERT_EQ(image.numbers.size(), 320u * 200u);
      pc::Picture expected = picture_of(2 * static_cast<std::uint64_t>(i));
      int wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += image.rgb(y * 320 + x) != expected.at(x, y);
      EXPECT_EQ(wrong, 0) << "image " << i;
    }
    // Each start is rounded from the first frame's, so the delays add up to the
    // run's time in whole centiseconds, but for a last image that stands for
    // one frame only (an odd count), which is held the 2 a delay needs at least.
    const long last_cs = centiseconds_of(frames) - centiseconds_of((frames - 1) / 2 * 2);
    EXPECT_EQ(total_cs, centiseconds_of(frames) + std::max(0L, 2 - last_cs)) << frames;
  }
}

// ---------------------------------------------------------------------------
// What a reader shows: each image drawn over the screen as the one before left
// it, then held for its delay.

constexpr int kWidth = 320, kHeight = 200;

using Screen = std::vector<std::uint32_t>;  // 320x200 pixels 0xRRGGBB, or the scale's

struct Showing {
  Screen screen;
  long centiseconds = 0;
};

// Consecutive showings of the same screen as one, for their summed time.
std::vector<Showing> merged(const std::vector<Showing>& showings) {
  std::vector<Showing> result;
  for (const Showing& s : showings) {
    if (!result.empty() && result.back().screen == s.screen)
      result.back().centiseconds += s.centiseconds;
    else
      result.push_back(s);
  }
  return result;
}

// The showings match: as many, each with the same pixels for as long.
void expect_showings(const std::vector<Showing>& shown, const std::vector<Showing>& expected,
                     const std::string& what) {
  ASSERT_EQ(shown.size(), expected.size()) << what;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    int wrong = 0;
    for (std::size_t p = 0; p < shown[i].screen.size(); ++p)
      wrong += shown[i].screen[p] != expected[i].screen[p];
    EXPECT_EQ(wrong, 0) << what << ", showing " << i;
    EXPECT_EQ(shown[i].centiseconds, expected[i].centiseconds) << what << ", showing " << i;
  }
}

// Plays the GIF as a browser does (the screen starts black); each image must
// lie on the screen, `width` x `height`, and use only its colour table's entries.
std::vector<Showing> play(const std::string& path, int width = kWidth, int height = kHeight) {
  std::vector<Showing> showings;
  std::optional<test_support::GifFile> file = test_support::read_gif(path);
  EXPECT_TRUE(file);
  if (!file) return showings;
  EXPECT_EQ(file->width, width);
  EXPECT_EQ(file->height, height);
  for (std::size_t i = 0; i < file->images.size(); ++i) {
    const test_support::GifImage& d = file->images[i];
    EXPECT_FALSE(d.colours.empty());
    EXPECT_FALSE(d.interlaced);
    EXPECT_TRUE(d.on_screen(width, height))
        << "image " << i << " at " << d.left << "," << d.top << " " << d.width << "x" << d.height;
    if (d.colours.empty() || !d.on_screen(width, height)) break;
    for (int n : d.numbers) {
      if (n == d.transparent) continue;
      EXPECT_LT(static_cast<std::size_t>(n), d.colours.size());
    }
  }
  for (test_support::GifShowing& shown : test_support::play_gif(*file))
    showings.push_back({std::move(shown.screen), shown.delay_cs});
  return showings;
}

// The rules, computed independently: every other frame is shown, from its
// start to the next shown one's (the last one's to the run's end), the times
// rounded to centiseconds from the first frame and no delay below 2; a frame
// of more than 256 colours shows each as its top 3, 3 and 2 bits of red,
// green and blue, spread over 0 to 255.
std::uint32_t reduced(std::uint32_t c) {
  std::uint32_t r = (c >> 21 & 7) * 255 / 7, g = (c >> 13 & 7) * 255 / 7,
                b = (c >> 6 & 3) * 255 / 3;
  return r << 16 | g << 8 | b;
}

Screen shown_screen(const pc::Picture& picture) {
  Screen screen(kWidth * kHeight);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) colours.insert(screen[y * kWidth + x] = picture.at(x, y));
  if (colours.size() > 256)
    for (std::uint32_t& c : screen) c = reduced(c);
  return screen;
}

std::vector<Showing> expected_showings(const std::vector<pc::Picture>& frames) {
  std::vector<Showing> showings;
  for (std::size_t f = 0; f < frames.size(); f += 2) {
    long until = centiseconds_of(std::min(f + 2, frames.size()));
    showings.push_back({shown_screen(frames[f]), std::max(2L, until - centiseconds_of(f))});
  }
  return showings;
}

// Records the frames, frame f starting at its time on the display.
std::vector<Showing> record(const std::vector<pc::Picture>& frames, const std::string& path) {
  std::string error;
  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
  EXPECT_TRUE(gif) << error;
  if (!gif) return {};
  for (std::uint64_t f = 0; f < frames.size(); ++f)
    EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), frames[f], error)) << error;
  EXPECT_TRUE(gif->finish(pc::Vga::frame_start(frames.size()), error)) << error;
  return play(path);
}

pc::Picture filled(std::uint32_t colour) {
  pc::Picture p;
  std::fill(p.pixels.begin(), p.pixels.end(), colour);
  return p;
}

// Sets pixel (x, y) on both of its row's scans.
void set(pc::Picture& p, int x, int y, std::uint32_t colour) {
  p.pixels[(2 * y) * kWidth + x] = p.pixels[(2 * y + 1) * kWidth + x] = colour;
}

// A picture of a few colours: bands, a diagonal, a frame round the edges.
pc::Picture scene() {
  pc::Picture p = filled(0x000000);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (y / 20 == 3) set(p, x, y, 0x2040A0);
      if (x == y + 60) set(p, x, y, 0xFFFFFF);
      if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) set(p, x, y, 0x808080);
    }
  return p;
}

// 320 x 200 different colours, at most 64 of them the same in their top bits.
pc::Picture many_colours() {
  pc::Picture p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      set(p, x, y, static_cast<std::uint32_t>(y * kWidth + x) * 263u & 0xFFFFFF);
  return p;
}

TEST(GifWriter, AReaderShowsEachKeptFrameForItsTimeWhateverChanges) {
  std::vector<pc::Picture> kept;
  kept.push_back(scene());
  kept.push_back(scene());  // the same again
  kept.push_back(kept.back());
  set(kept.back(), 0, 0, 0x00FF00);  // the top left corner
  kept.push_back(kept.back());
  set(kept.back(), kWidth - 1, kHeight - 1, 0x00FF00);  // the bottom right corner
  kept.push_back(kept.back());
  set(kept.back(), kWidth - 1, 57, 0x123456);  // the right edge, a colour not seen before
  kept.push_back(kept.back());
  set(kept.back(), 123, kHeight - 1, 0x808080);  // the bottom edge
  kept.push_back(kept.back());
  set(kept.back(), 200, 100, 0xFEDCBA);  // one new colour inside
  kept.push_back(kept.back());           // the same
  kept.push_back(kept.back());           // and again
  kept.push_back(filled(0x0000AA));      // everything changes
  kept.push_back(many_colours());        // more than 256 colours, reduced
  kept.push_back(many_colours());        // the same
  kept.push_back(many_colours());
  set(kept.back(), 5, 6, 0xFFFFFF);  // one pixel of a picture shown reduced
  kept.push_back(scene());           // its own colours again
  kept.push_back(scene());
  for (int y = 90; y < 110; ++y) set(kept.back(), 310, y, 0x00FF00);  // a short line
  // Each kept frame is followed by one the GIF leaves out.
  std::vector<pc::Picture> frames;
  for (const pc::Picture& p : kept) {
    frames.push_back(p);
    frames.push_back(filled(0xFF0000));
  }
  for (std::size_t count : {frames.size(), frames.size() - 1}) {
    std::vector<pc::Picture> run(frames.begin(), frames.begin() + static_cast<long>(count));
    const test_support::TempFolder dir;
    expect_showings(merged(record(run, (dir / "run.gif").string())), merged(expected_showings(run)),
                    std::to_string(count) + " frames");
  }
}

TEST(GifWriter, AShowingLongerThanOneDelayHoldsGoesOnInImagesThatChangeNothing) {
  // 11 minutes of one picture, more than the 655.35 seconds of one delay,
  // then another for four frames.
  constexpr std::uint64_t kFrames = 70 * 660;
  const test_support::TempFolder dir;
  const std::string path = (dir / "run.gif").string();
  std::string error;
  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
  ASSERT_TRUE(gif) << error;
  const pc::Picture first = scene();
  pc::Picture second = scene();
  set(second, 160, 100, 0xABCDEF);
  for (std::uint64_t f = 0; f < kFrames; f += 2)
    EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), first, error)) << error;
  for (std::uint64_t f = kFrames; f < kFrames + 4; ++f)
    EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), second, error)) << error;
  ASSERT_TRUE(gif->finish(pc::Vga::frame_start(kFrames + 4), error)) << error;
  std::vector<Showing> shown = play(path);
  EXPECT_GE(shown.size(), 3u);  // the long showing takes two images
  // Each pair of frames lasts 2 or 3 centiseconds, as their starts round.
  const long second_cs = std::max(2L, centiseconds_of(kFrames + 2) - centiseconds_of(kFrames)) +
                         std::max(2L, centiseconds_of(kFrames + 4) - centiseconds_of(kFrames + 2));
  expect_showings(
      merged(shown),
      {{shown_screen(first), centiseconds_of(kFrames)}, {shown_screen(second), second_cs}},
      "11 minutes of one picture");
}

TEST(GifWriter, NothingReplacesTheFileUntilTheGifIsFinished) {
  const test_support::TempFolder dir;
  const std::filesystem::path path = dir / "run.gif";
  { std::ofstream(path) << "old"; }
  auto contents = [&] { return test_support::read_file(path); };
  auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
  };
  std::string error;
  {
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
    ASSERT_TRUE(gif) << error;
    for (std::uint64_t f = 0; f < 4; ++f)
      EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f), error)) << error;
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(gif->path(), path.string());
  }
  // Destroyed without finish(): the file as it was, nothing beside it.
  EXPECT_EQ(contents(), "old");
  EXPECT_EQ(entries(), 1);

  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
  ASSERT_TRUE(gif) << error;
  for (std::uint64_t f = 0; f < 4; ++f)
    EXPECT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f), error)) << error;
  EXPECT_EQ(contents(), "old");
  ASSERT_TRUE(gif->finish(pc::Vga::frame_start(4), error)) << error;
  EXPECT_EQ(contents().substr(0, 6), "GIF89a");
  EXPECT_EQ(entries(), 1);
}

TEST(GifWriter, AFileThatCannotBeCreatedIsReported) {
  std::string error;
  EXPECT_FALSE(host::GifWriter::create("/nonexistent-folder/run.gif", error));
  EXPECT_NE(error.find("/nonexistent-folder/run.gif"), std::string::npos);
}

// Scanned frames give the file their RGB pictures give, byte for byte, at every scale: a first
// frame, a bob that moves, the same frame again, the palette changed from a line on (more
// than 256 colours, shown reduced), and back; every colour changed at once, the indices kept;
// a bob drawn in another index of the same colour (the same picture); a narrower row with a
// row redrawn; a bob that moves again in one palette after it, the row as it was (both in a
// palette that holds a colour twice); and every colour changed again.
class ScannedGif : public testing::TestWithParam<host::ExportScale> {};

TEST_P(ScannedGif, ScannedFramesGiveTheFileOfTheirPictures) {
  std::vector<test_support::Scene> scenes(11);
  for (int i = 1; i < 10; ++i) {
    const int x = 30 * i;
    for (int y : {60, 61, 62})
      scenes[i].set_row(y, [x](std::uint8_t* row) { std::fill(row + x, row + x + 12, 9); });
  }
  scenes[3] = scenes[2];
  scenes[4].palettes.push_back(scenes[4].palettes[0]);
  for (std::uint32_t c = 0; c < 256; ++c) scenes[4].palettes[1][c] = 0xFFFFFF - c;
  std::fill(scenes[4].palette_of_line.begin() + 150, scenes[4].palette_of_line.end(), 1);
  scenes[6] = scenes[5];
  for (pc::RgbPalette* p : {&scenes[6].palettes[0], &scenes[7].palettes[0]})
    for (std::uint32_t& c : *p) c ^= 0x00FF00;
  scenes[7].palettes[0][200] = scenes[7].palettes[0][9];
  scenes[7].set_row(61, [](std::uint8_t* row) { std::fill(row + 210, row + 222, 200); });
  scenes[8].widths[81] = scenes[8].widths[80] = 200;
  for (test_support::Scene* scene : {&scenes[8], &scenes[9]}) {
    scene->set_row(100, [](std::uint8_t* row) { std::fill(row, row + 320, 5); });
    scene->palettes[0][201] = scene->palettes[0][7];
  }
  scenes[10] = scenes[9];
  for (std::uint32_t& c : scenes[10].palettes[0]) c ^= 0x0000FF;

  const host::ExportScale scale = GetParam();
  const test_support::TempFolder dir;
  std::string error;
  auto from_frames = host::GifWriter::create((dir / "frames.gif").string(), error, scale);
  auto from_pictures = host::GifWriter::create((dir / "pictures.gif").string(), error, scale);
  ASSERT_TRUE(from_frames && from_pictures) << error;
  test_support::ScannedFrames frames;
  // Every scene is the picture of two frames, as the writer keeps every other frame.
  for (std::uint64_t f = 0; f < 2 * scenes.size(); ++f) {
    const pc::ScannedFrame& frame = frames.scan(scenes[f / 2]);
    EXPECT_TRUE(from_frames->add_frame(f, pc::Vga::frame_start(f), frame, error)) << error;
    EXPECT_TRUE(from_pictures->add_frame(f, pc::Vga::frame_start(f), frame.rgb(), error)) << error;
  }
  const pc::Picoseconds end = pc::Vga::frame_start(2 * scenes.size());
  ASSERT_TRUE(from_frames->finish(end, error)) << error;
  ASSERT_TRUE(from_pictures->finish(end, error)) << error;
  EXPECT_EQ(from_frames->frames_written(), from_pictures->frames_written());
  const std::string a = test_support::read_file(dir / "frames.gif"),
                    b = test_support::read_file(dir / "pictures.gif");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScannedGif,
                         testing::Values(host::ExportScale{}, host::ExportScale{2, true},
                                         host::ExportScale{3, true}, host::ExportScale{2, false}),
                         [](const testing::TestParamInfo<host::ExportScale>& scale) {
                           return std::to_string(scale.param.width()) + "x" +
                                  std::to_string(scale.param.height());
                         });

// At every scale each image a reader shows is exactly the scaled frame dump of its kept
// frame: the frame's own colours, none reduced, though the scenes' rows show all 256 colours
// and blended seams would make thousands. The scenes: the whole picture, a block that moves
// over rows and columns of either height and width, a narrower row, the whole picture again.
TEST(GifWriter, EveryImageOfAScaledGifIsTheScaledDumpOfItsFrame) {
  std::vector<test_support::Scene> scenes(7);
  for (int i = 1; i < 5; ++i) {
    const int x = 37 * i, top = 50 + 3 * i;
    for (int y = top; y < top + 11; ++y)
      scenes[i].set_row(y, [x](std::uint8_t* row) { std::fill(row + x, row + x + 13, 9); });
  }
  scenes[5].widths[81] = scenes[5].widths[80] = 200;
  for (const host::ExportScale scale :
       {host::ExportScale{2, true}, host::ExportScale{3, true}, host::ExportScale{2, false}}) {
    const int w = scale.width(), h = scale.height();
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    test_support::TempFolder dir;
    const std::string path = (dir / "run.gif").string();
    std::string error;
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error, scale);
    ASSERT_TRUE(gif) << error;
    host::PngWriter dumps;
    test_support::ScannedFrames frames;
    std::vector<Showing> expected;
    // Each scene the picture of two frames, the first of them kept.
    for (std::uint64_t f = 0; f < 2 * scenes.size(); ++f) {
      const pc::ScannedFrame& frame = frames.scan(scenes[f / 2]);
      ASSERT_TRUE(gif->add_frame(f, pc::Vga::frame_start(f), frame, error)) << error;
      if (f % 2 != 0) continue;
      const std::filesystem::path dump = dir / "dump.png";
      ASSERT_TRUE(dumps.write(dump.string(), frame, w, h, error)) << error;
      const std::optional<test_support::PngPicture> png = test_support::read_png(dump);
      ASSERT_TRUE(png && png->width == w && png->height == h);
      Screen screen(static_cast<std::size_t>(w) * h);
      for (std::size_t i = 0; i < screen.size(); ++i)
        screen[i] = std::uint32_t{png->rgb[3 * i]} << 16 | std::uint32_t{png->rgb[3 * i + 1]} << 8 |
                    png->rgb[3 * i + 2];
      expected.push_back({screen, 0});
    }
    ASSERT_TRUE(gif->finish(pc::Vga::frame_start(2 * scenes.size()), error)) << error;
    const std::vector<Showing> shown = merged(play(path, w, h)), dumped = merged(expected);
    ASSERT_EQ(shown.size(), dumped.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      int wrong = 0;
      for (std::size_t p = 0; p < shown[i].screen.size(); ++p)
        wrong += shown[i].screen[p] != dumped[i].screen[p];
      EXPECT_EQ(wrong, 0) << "image " << i;
    }
  }
}

// A recording (--gif's, the window's): its last kept frame is held to the end of the last
// frame given, kept or not; one stopped before its first frame saves nothing and says so.
TEST(Recording, HoldsItsLastFrameToTheEndOfTheLastFrameGivenAndSavesNothingWithoutOne) {
  const test_support::TempFolder dir;
  const std::filesystem::path empty = dir / "empty.gif", run = dir / "run.gif";
  { std::ofstream(empty) << "old"; }
  std::string error;
  {
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(empty.string(), error);
    ASSERT_TRUE(gif) << error;
    host::Recording recording(std::move(gif), "recording");
    EXPECT_EQ(recording.dropped_by_failed_run(),
              "the run failed, so its recording was not saved as " + empty.string());
    EXPECT_FALSE(recording.finish(error));
    EXPECT_EQ(error, "the recording " + empty.string() +
                         " stopped before its first frame, so it was not saved");
  }
  std::ifstream old(empty);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");

  test_support::Scene scene;
  test_support::ScannedFrames frames;
  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(run.string(), error);
  ASSERT_TRUE(gif) << error;
  host::Recording recording(std::move(gif), "GIF");
  // Frames 10 to 15: 10, 12 and 14 kept, 14 held until frame 16 starts.
  for (std::uint64_t f = 10; f < 16; ++f) {
    EXPECT_EQ(recording.keeps(f), f % 2 == 0) << f;
    ASSERT_TRUE(recording.add(f, frames.scan(scene), error)) << error;
  }
  ASSERT_TRUE(recording.finish(error)) << error;
  std::optional<test_support::GifFile> file = test_support::read_gif(run);
  ASSERT_TRUE(file);
  int total = 0;
  for (const test_support::GifImage& image : file->images) total += image.delay_cs;
  const pc::Picoseconds recorded = pc::Vga::frame_start(16) - pc::Vga::frame_start(10);
  EXPECT_EQ(total, static_cast<int>((recorded + 5'000'000'000) / 10'000'000'000));
}

// The output folder removed while a recording runs: the recording is lost, and said so
// with the name it was to have.
TEST(Recording, WhoseFolderIsRemovedMeanwhileIsSaidToBeLostWithItsName) {
  const test_support::TempFolder dir;
  const std::filesystem::path folder = dir / "out", gif_path = folder / "morlevan-0001.gif";
  std::filesystem::create_directory(folder);
  std::string error;
  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(gif_path.string(), error);
  ASSERT_TRUE(gif) << error;
  host::Recording recording(std::move(gif), "recording");
  test_support::Scene scene;
  test_support::ScannedFrames frames;
  for (std::uint64_t f = 0; f < 4; ++f) ASSERT_TRUE(recording.add(f, frames.scan(scene), error));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(recording.finish(error));
  EXPECT_EQ(error, "the recording was lost: cannot save " + gif_path.string() +
                       ": its folder was removed");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
