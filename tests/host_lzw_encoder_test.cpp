// The GIF writer's LZW encoder gives, byte for byte, the codes and sub-blocks
// of giflib's encoder: the usual greedy encoding that every GIF reader reads.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/lzw_encoder.h"

namespace {

std::vector<std::uint8_t>* g_sink = nullptr;

int keep_bytes(GifFileType*, const GifByteType* bytes, int size) {
  g_sink->insert(g_sink->end(), bytes, bytes + size);
  return size;
}

// giflib's image data for `pixels` as one image of width x height: the code
// size byte, the sub-blocks and the empty one that ends them.
std::vector<std::uint8_t> giflib_image_data(const std::vector<std::uint8_t>& pixels, int width,
                                            int height, int table_bits) {
  std::vector<std::uint8_t> bytes;
  g_sink = &bytes;
  int code = 0;
  GifFileType* gif = EGifOpen(nullptr, keep_bytes, &code);
  EXPECT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(1 << table_bits, nullptr);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr), GIF_OK);
  // The descriptor and the colour table come first; giflib then writes the code size.
  std::size_t start = bytes.size() + 10 + 3 * (std::size_t{1} << table_bits);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, map), GIF_OK);
  for (int y = 0; y < height; ++y)
    EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(&pixels[y * width]), width), GIF_OK);
  EXPECT_EQ(EGifCloseFile(gif, &code), GIF_OK);
  GifFreeMapObject(map);
  g_sink = nullptr;
  // Without the trailer.
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(start), bytes.end() - 1);
}

struct Pattern {
  const char* what;
  int width, height;
  int change_one_in;  // a pixel takes a new colour with this chance; 1: noise
};

TEST(LzwEncoder, GivesTheBytesOfTheUsualGreedyEncoder) {
  const Pattern patterns[] = {
      {"one pixel", 1, 1, 1},
      {"two pixels", 2, 1, 1},
      {"noise, the dictionary filled and cleared many times", 320, 200, 1},
      {"short runs", 97, 61, 3},
      {"runs", 320, 200, 40},
      {"long runs", 320, 200, 2000},
      {"one colour, its runs growing to thousands of pixels", 320, 200, 1 << 30},
      {"a column", 1, 200, 5},
  };
  std::mt19937 random(2024);
  host::LzwEncoder encoder;  // one for all, as the GIF writer has
  for (const Pattern& p : patterns) {
    for (int table_bits = 1; table_bits <= 8; ++table_bits) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height);
      std::uint8_t colour = 0;
      for (std::uint8_t& pixel : pixels) {
        if (random() % static_cast<unsigned>(p.change_one_in) == 0)
          colour = static_cast<std::uint8_t>(random() % (1u << table_bits));
        pixel = colour;
      }
      std::vector<std::uint8_t> ours;
      encoder.encode(pixels.data(), pixels.size(), std::max(2, table_bits), ours);
      EXPECT_EQ(ours, giflib_image_data(pixels, p.width, p.height, table_bits))
          << p.what << ", " << (1 << table_bits) << " colours";
    }
  }
}

}  // namespace
