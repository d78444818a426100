// The headless frame dump: what the display shows, as a 320x200 RGB PNG with
// each 6-bit DAC component v turned into (v * 255 + 31) / 63.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/export/png_writer.h"
#include "host/export/scaled_picture.h"
#include "lib/VGA.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scanned_scene.h"

namespace {

using test_support::PngPicture;

// The picture of a PNG file; empty (0x0) when it cannot be read.
PngPicture read_png(const std::string& path) {
  return test_support::read_png(path).value_or(PngPicture{});
}

class FrameDumpTest : public test_support::MachineTest {};

TEST_F(FrameDumpTest, PictureOfTheShownPageBecomesA320By200Png) {
  set_graphics_mode();
  // Colour c of the first 64 has red c, green 63 - c, blue c / 2.
  outportb(0x3C8, 0);
  for (int c = 0; c < 64; ++c) {
    outportb(0x3C9, static_cast<BYTE>(c));
    outportb(0x3C9, static_cast<BYTE>(63 - c));
    outportb(0x3C9, static_cast<BYTE>(c / 2));
  }
  // Pixel (x, y) of page 0 gets colour (x + y) mod 64.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      vga().set_plane_byte(x & 3, static_cast<WORD>(y * 80 + x / 4),
                           static_cast<BYTE>((x + y) % 64));
    }
  }
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  const std::string path = (dir() / "frame.png").string();
  std::string error;
  ASSERT_TRUE(host::write_png(path, vga().picture(), error)) << error;
  PngPicture png = read_png(path);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  auto eight_bit = [](int v) { return (v * 255 + 31) / 63; };
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 3) {
      int c = (x + y) % 64;
      const unsigned char* p = &png.rgb[(y * 320 + x) * 3];
      ASSERT_EQ(p[0], eight_bit(c)) << x << "," << y;
      ASSERT_EQ(p[1], eight_bit(63 - c)) << x << "," << y;
      ASSERT_EQ(p[2], eight_bit(c / 2)) << x << "," << y;
    }
  }
}

TEST_F(FrameDumpTest, UnwritablePathFailsAndLeavesNothing) {
  const std::string path = (dir() / "missing-folder" / "frame.png").string();
  std::string error;
  EXPECT_FALSE(host::write_png(path, vga().picture(), error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The colour type byte of a PNG file's header: 3 for colour numbers and a
// palette, 2 for RGB.
int colour_type_of(const std::string& path) {
  const std::string bytes = test_support::read_file(path);
  return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

// The picture's 320x200 pixels (the first scan of each row) as RGB bytes.
std::vector<unsigned char> rgb_of(const pc::Picture& picture) {
  std::vector<unsigned char> rgb;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      for (int shift : {16, 8, 0})
        rgb.push_back(static_cast<unsigned char>(picture.at(x, y) >> shift));
  return rgb;
}

struct DumpCase {
  const char* what;
  int colours;         // distinct colours on the rows' first scans
  int run;             // pixels a colour lasts
  std::uint32_t step;  // colour c is c * step, modulo 2^24
  int colour_type;     // what the file stores
};

constexpr std::uint32_t kAll = 0x2F1D3B, kRed = 0x010000, kGreen = 0x000100, kBlue = 0x000001;

// A picture of `colours` colours in runs of `run` pixels, each next colour
// number 7 further, row after row: colour number c shows c * step modulo
// 2^24 (all different for an odd step; neighbours differ in red, green and
// blue for kAll, in one of them alone for the others). The second scan of
// every row shows colours of its own, which a dump leaves out.
pc::Picture picture_with_colours(int colours, int run = 1, std::uint32_t step = kAll) {
  pc::Picture p;
  for (int line = 0; line < pc::Picture::kLines; ++line)
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      int i = (line / 2) * pc::Picture::kWidth + x;
      std::uint32_t c = static_cast<std::uint32_t>((i / run * 7 + i / 320) % colours);
      std::uint32_t rgb = c * step & 0xFFFFFF;
      p.pixels[line * pc::Picture::kWidth + x] = line % 2 == 0 ? rgb : 0x010203 * (x + line);
    }
  return p;
}

TEST_F(FrameDumpTest, ADumpIsStoredAsColourNumbersUpTo256ColoursAndAsRgbAboveWithTheSamePixels) {
  const DumpCase cases[] = {
      {"one colour", 1, 1, kAll, 3},
      {"the editor's few, in runs", 19, 11, kAll, 3},
      {"the DAC's 256", 256, 1, kAll, 3},
      {"256 in runs, differing in red alone", 256, 5, kRed, 3},
      {"256 differing in green alone", 256, 1, kGreen, 3},
      {"256 in runs, differing in blue alone", 256, 3, kBlue, 3},
      {"257 after a palette change in the frame", 257, 1, kAll, 2},
      {"257 in runs", 257, 9, kAll, 2},
      {"thousands", 64000, 1, kAll, 2},
  };
  for (const DumpCase& c : cases) {
    const pc::Picture picture = picture_with_colours(c.colours, c.run, c.step);
    const std::string path = (dir() / "frame.png").string();
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(host::write_png(path, picture, error)) << c.what << ": " << error;
    EXPECT_EQ(colour_type_of(path), c.colour_type) << c.what;
    PngPicture png = read_png(path);
    ASSERT_EQ(png.width, 320) << c.what;
    ASSERT_EQ(png.height, 200) << c.what;
    EXPECT_TRUE(png.rgb == rgb_of(picture)) << c.what;
  }
}

TEST_F(FrameDumpTest, OneWriterWritesEachFileWithItsOwnColours) {
  // One writer, as a run's dumps share it: nothing of a file is left for the next.
  host::PngWriter writer;
  const int colours[] = {300, 3, 256, 2, 257, 40};
  for (int i = 0; i < 6; ++i) {
    const pc::Picture picture = picture_with_colours(colours[i]);
    const std::string path = (dir() / ("frame" + std::to_string(i) + ".png")).string();
    std::string error;
    ASSERT_TRUE(writer.write(path, picture, error)) << error;
    EXPECT_EQ(colour_type_of(path), colours[i] <= 256 ? 3 : 2) << colours[i];
    EXPECT_TRUE(read_png(path).rgb == rgb_of(picture)) << colours[i];
  }
}

// Frames as the VGA scans them: in one palette, and in others that a dump takes through
// their RGB picture.
struct FrameCase {
  const char* what;
  std::function<void(test_support::Scene&)> change;
};

std::vector<FrameCase> frame_cases() {
  return {
      {"one palette", [](test_support::Scene&) {}},
      {"duplicate colours in the palette",
       [](test_support::Scene& s) {
         std::fill(s.palettes[0].begin() + 100, s.palettes[0].end(), 7);
       }},
      {"the palette changed from line 201 on",
       [](test_support::Scene& s) {
         s.palettes.push_back(s.palettes[0]);
         s.palettes[1][3] = 0xFEDCBA;
         std::fill(s.palette_of_line.begin() + 201, s.palette_of_line.end(), 1);
       }},
      {"runs of one colour with a few others, as a background with bobs",
       [](test_support::Scene& s) {
         std::fill(s.indices.begin(), s.indices.end(), 0);
         for (int line : {0, 1, 150, 151, 398, 399})
           for (int x : {0, 7, 8, 9, 100, 311, 319})
             s.indices[line * 320 + x] = static_cast<std::uint8_t>(x % 5 + 1);
       }},
      {"a row narrower", [](test_support::Scene& s) { s.widths[80] = 200; }},
      {"a row blanked", [](test_support::Scene& s) { s.widths[0] = 0; }},
  };
}

// A scanned frame is written from its colour indices when all its rows show 320 pixels in
// one palette, and through its RGB picture otherwise: either way the file is byte for byte
// the one its RGB picture gives.
TEST_F(FrameDumpTest, AScannedFrameGivesTheFileOfItsPicture) {
  test_support::ScannedFrames frames;
  host::PngWriter from_frame, from_picture;
  for (const FrameCase& c : frame_cases()) {
    test_support::Scene scene;
    c.change(scene);
    const pc::ScannedFrame& frame = frames.scan(scene);
    const std::string a = (dir() / "from-frame.png").string();
    const std::string b = (dir() / "from-picture.png").string();
    std::string error;
    ASSERT_TRUE(from_frame.write(a, frame, error)) << c.what << ": " << error;
    ASSERT_TRUE(from_picture.write(b, frame.rgb(), error)) << c.what << ": " << error;
    const std::string bytes_a = test_support::read_file(a);
    const std::string bytes_b = test_support::read_file(b);
    EXPECT_FALSE(bytes_a.empty()) << c.what;
    EXPECT_TRUE(bytes_a == bytes_b) << c.what;
  }
}

// Scaled, each pixel of a dump is the frame's pixel under its centre, so a dump holds the
// frame's colours and no others: colour numbers and a palette whenever the frame has at most
// 256 colours (the scene's rows show all 256, which blended seam rows would turn into
// thousands). Its file is byte for byte the one the frame's RGB picture gives, scaled.
TEST_F(FrameDumpTest, AScaledDumpHoldsTheFramesPixelEachOfItsPixelsComesFrom) {
  struct Size {
    int width, height;
  };
  test_support::ScannedFrames frames;
  host::PngWriter from_frame, from_picture;
  for (const FrameCase& c : frame_cases())
    for (const Size size : {Size{640, 480}, Size{320, 240}, Size{960, 720}, Size{640, 400}}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << size.width << "x" << size.height);
      test_support::Scene scene;
      c.change(scene);
      const pc::ScannedFrame& frame = frames.scan(scene);
      const pc::Picture& picture = frame.rgb();
      const std::string path = (dir() / "scaled.png").string();
      std::string error;
      ASSERT_TRUE(from_frame.write(path, frame, size.width, size.height, error)) << error;
      const PngPicture png = read_png(path);
      ASSERT_EQ(png.width, size.width);
      ASSERT_EQ(png.height, size.height);
      std::set<std::uint32_t> colours;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) colours.insert(picture.at(x, y) & 0xFFFFFF);
      EXPECT_EQ(colour_type_of(path), colours.size() <= 256 ? 3 : 2) << colours.size();
      int wrong = 0;
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
          // The source pixel whose extent holds this pixel's centre.
          const int sx = (2 * x + 1) * 320 / (2 * size.width);
          const int sy = (2 * y + 1) * 200 / (2 * size.height);
          const unsigned char* p = &png.rgb[(static_cast<std::size_t>(y) * size.width + x) * 3];
          const std::uint32_t shown = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
          wrong += shown != (picture.at(sx, sy) & 0xFFFFFF);
        }
      EXPECT_EQ(wrong, 0);

      const std::string rgb_path = (dir() / "scaled-from-picture.png").string();
      std::vector<std::uint32_t> rows;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) rows.push_back(picture.at(x, y));
      const host::ExportScale scale{size.width / 320, size.height * 320 != size.width * 200};
      ASSERT_EQ(scale.width(), size.width);
      ASSERT_EQ(scale.height(), size.height);
      const std::vector<std::uint32_t> scaled = host::scale_picture(rows.data(), scale);
      ASSERT_TRUE(
          from_picture.write_pixels(rgb_path, size.width, size.height, scaled.data(), error))
          << error;
      EXPECT_TRUE(test_support::read_file(path) == test_support::read_file(rgb_path));
    }
}

TEST_F(FrameDumpTest, AnyRgbImageIsStoredWithTheSamePixels) {
  struct Image {
    int width, height, colours;
  };
  for (Image image :
       {Image{1, 1, 1}, Image{97, 13, 200}, Image{600, 3, 1800}, Image{2, 300, 600}}) {
    std::vector<unsigned char> rgb;
    for (int i = 0; i < image.width * image.height; ++i) {
      int c = i % image.colours;
      rgb.insert(rgb.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                             static_cast<unsigned char>(255 - c)});
    }
    const std::string path = (dir() / "image.png").string();
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(host::write_png_rgb(path, image.width, image.height, rgb, error))
        << image.width << ": " << error;
    EXPECT_EQ(colour_type_of(path), image.colours <= 256 ? 3 : 2) << image.width;
    PngPicture png = read_png(path);
    EXPECT_EQ(png.width, image.width);
    EXPECT_EQ(png.height, image.height);
    EXPECT_TRUE(png.rgb == rgb) << image.width << "x" << image.height;
  }
}

// In a child process: files of at most `bytes` bytes, and a failed write
// instead of SIGXFSZ.
void limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

void report_png_write(const std::string& path, const pc::Picture& picture) {
  std::string error;
  bool written = host::write_png(path, picture, error);
  std::fprintf(stderr, "%s %s\n", written ? "written" : "failed", error.c_str());
  std::exit(0);
}

TEST_F(FrameDumpTest, AFailedWriteLeavesAnExistingFileAsItWasAndNamesTheReason) {
  const std::filesystem::path path = dir() / "frame.png";
  { std::ofstream(path) << "old"; }
  EXPECT_EXIT(
      {
        limit_file_size(100);  // a 320x200 picture takes more
        report_png_write(path.string(), vga().picture());
      },
      testing::ExitedWithCode(0), "failed cannot write " + path.string() + ": File too large");
  EXPECT_EQ(test_support::read_file(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
