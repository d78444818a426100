// The GIF of a run: every other frame, delays of 2 and 3 centiseconds that
// add up to the run's virtual time, and the pictures' colours as they were.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/gif_writer.h"
#include "tests/support/machine_fixture.h"

namespace {

pc::Picture picture_of(std::uint64_t frame) {
  pc::Picture p;
  for (int y = 0; y < pc::Picture::kLines; ++y)
    for (int x = 0; x < pc::Picture::kWidth; ++x)
      p.pixels[y * pc::Picture::kWidth + x] =
          (x + static_cast<int>(frame)) % 7 == 0 ? 0xFF8000 : (y / 2 == 5 ? 0x0000FF : 0);
  return p;
}

// The delay sits in an extension block before the image, not in its descriptor. Without such a
// block the zeroed control gives 0, which fails the lower bound of 2 wherever that is checked.
int delay_of(const SavedImage& image) {
  GraphicsControlBlock control{};
  for (int i = 0; i < image.ExtensionBlockCount; ++i)
    if (image.ExtensionBlocks[i].Function == GRAPHICS_EXT_FUNC_CODE)
      DGifExtensionToGCB(image.ExtensionBlocks[i].ByteCount, image.ExtensionBlocks[i].Bytes,
                         &control);
  return control.DelayTime;
}

TEST(GifWriter, KeepsEveryOtherFrameAtTheDisplaysSpeed) {
  // One frame and two both give a single image; 71 is odd and gives 36, the last standing for
  // frame 70 alone; 700 gives 350.
  for (std::uint64_t frames : {1u, 2u, 71u, 700u}) {
    std::filesystem::path dir = test_support::make_temp_dir();
    std::string path = (dir / "run.gif").string();
    std::string error;
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
    ASSERT_TRUE(gif) << error;
    for (std::uint64_t f = 0; f < frames; ++f)
      gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f));
    ASSERT_TRUE(gif->finish(pc::Vga::frame_start(frames)));

    int code = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    ASSERT_EQ(static_cast<std::uint64_t>(file->ImageCount), (frames + 1) / 2) << frames;
    long total_cs = 0;
    for (int i = 0; i < file->ImageCount; ++i) {
      const SavedImage& image = file->SavedImages[i];
      int delay = delay_of(image);
      // The last image is left out because its delay depends on where the run ends, not on a
      // following kept frame.
      if (frames > 1 && i + 1 < file->ImageCount) {
        EXPECT_GE(delay, 2);
        EXPECT_LE(delay, 3);
      }
      total_cs += delay;
      // Kept frame i is frame 2i: its pixels through the frame's colour map.
      const ColorMapObject* map =
          image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
      ASSERT_NE(map, nullptr);
      pc::Picture expected = picture_of(2 * static_cast<std::uint64_t>(i));
      int wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          GifColorType c = map->Colors[image.RasterBits[y * 320 + x]];
          // Packed as 0xRRGGBB, the layout picture_of uses.
          std::uint32_t rgb = std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
          wrong += rgb != expected.at(x, y);
        }
      EXPECT_EQ(wrong, 0) << "image " << i;
    }
    // Picoseconds to centiseconds: 1 cs is 10 ms, or 1e10 ps. Runs of one or two frames are not
    // compared, since rounding to whole centiseconds could exceed 1% of so short a time.
    double run_cs = static_cast<double>(pc::Vga::frame_start(frames)) / 1e10;
    if (frames >= 71) {
      EXPECT_LE(std::abs(total_cs - run_cs), run_cs * 0.01) << frames;
    }
    DGifCloseFile(file, &code);
    std::filesystem::remove_all(dir);
  }
}

// Two writers take the same path in turn: the first is dropped with frames added, the second is
// finished. Only the second may change what a reader of that path sees.
TEST(GifWriter, NothingReplacesTheFileUntilTheGifIsFinished) {
  std::filesystem::path dir = test_support::make_temp_dir();
  const std::filesystem::path path = dir / "run.gif";
  { std::ofstream(path) << "old"; }
  // Opens the path afresh at each call, so it sees a file that was swapped in under the same name.
  auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
  };
  std::string error;
  {
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
    ASSERT_TRUE(gif) << error;
    for (std::uint64_t f = 0; f < 4; ++f) gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f));
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(gif->path(), path.string());
  }
  // Destroyed without finish(): the file as it was, nothing beside it.
  EXPECT_EQ(contents(), "old");
  // The one entry is run.gif; a leftover working file would make it two.
  EXPECT_EQ(entries(), 1);

  std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
  ASSERT_TRUE(gif) << error;
  for (std::uint64_t f = 0; f < 4; ++f) gif->add_frame(f, pc::Vga::frame_start(f), picture_of(f));
  EXPECT_EQ(contents(), "old");
  ASSERT_TRUE(gif->finish(pc::Vga::frame_start(4))) << gif->error();
  // The six-byte signature is enough to tell the new file from "old".
  EXPECT_EQ(contents().substr(0, 6), "GIF89a");
  EXPECT_EQ(entries(), 1);
  std::filesystem::remove_all(dir);
}

TEST(GifWriter, AFileThatCannotBeCreatedIsReported) {
  std::string error;
  // create() reports failure by a null pointer, and the message must name the path.
  EXPECT_FALSE(host::GifWriter::create("/nonexistent-folder/run.gif", error));
  EXPECT_NE(error.find("/nonexistent-folder/run.gif"), std::string::npos);
}

}  // namespace
