// The headless frame dump: what the display shows, as a 320x200 RGB PNG with
// each 6-bit DAC component v turned into (v * 255 + 31) / 63.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/png_writer.h"
#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

// Stays 0x0 with no pixels when reading fails, so a size assertion must come before rgb is
// indexed.
struct PngImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Reads in the two steps of libpng's simplified API: the begin call takes the header, then the
// finish call decodes into a buffer the caller has sized.
PngImage read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngImage result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  // Must be set before PNG_IMAGE_SIZE, which depends on it: 320 x 200 x 3 gives 192000 bytes.
  // libpng converts whatever the file stores to this format.
  image.format = PNG_FORMAT_RGB;
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, which the index (y * 320 + x) * 3 relies
  // on.
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) return {};
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  return result;
}

class FrameDumpTest : public test_support::MachineTest {};

TEST_F(FrameDumpTest, PictureOfTheShownPageBecomesA320By200Png) {
  set_graphics_mode();
  // Colour c of the first 64 has red c, green 63 - c, blue c / 2.
  outportb(0x3C8, 0);
  // The DAC moves to the next colour after three component writes, so the index is set only once.
  for (int c = 0; c < 64; ++c) {
    outportb(0x3C9, static_cast<BYTE>(c));
    outportb(0x3C9, static_cast<BYTE>(63 - c));
    outportb(0x3C9, static_cast<BYTE>(c / 2));
  }
  // Pixel (x, y) of page 0 gets colour (x + y) mod 64.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Four neighbouring pixels share one address, one in each plane: (5, 1) is plane 1, offset
      // 81, colour 6.
      vga().set_plane_byte(x & 3, static_cast<WORD>(y * 80 + x / 4),
                           static_cast<BYTE>((x + y) % 64));
    }
  }
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  const std::string path = (dir() / "frame.png").string();
  ASSERT_TRUE(host::write_png(path, vga().picture()));
  PngImage png = read_png(path);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  // Adding 31 rounds to the nearest value: 31 gives 7936 / 63 = 125, 32 gives 8191 / 63 = 130, and
  // 63 gives 255.
  auto eight_bit = [](int v) { return (v * 255 + 31) / 63; };
  for (int y = 0; y < 200; y += 7) {
    // Steps of 3 still reach all four planes and all 64 colours in each sampled row, as 3 shares
    // no factor with 4 or 64.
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
  EXPECT_FALSE(host::write_png(path, vga().picture()));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// In a child process: files of at most `bytes` bytes, and a failed write
// instead of SIGXFSZ.
void limit_file_size(rlim_t bytes) {
  // By default the signal would kill the child; ignored, it lets the write fail with EFBIG, whose
  // text the test expects.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Exits with 0 whether or not the write succeeded, so the text on stderr tells the outcome.
void report_png_write(const std::string& path, const pc::Picture& picture) {
  std::string error;
  bool written = host::write_png(path, picture, &error);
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
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // A single entry in the folder means the failed write left no temporary file beside frame.png.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
