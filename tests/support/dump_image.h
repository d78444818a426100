// PNG files read back, whatever colour type they were written in: any
// picture as RGB bytes, and a 320x200 frame dump as 0xRRGGBB pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace test_support {

struct PngPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, row by row
};

// Nothing when the file is no readable PNG.
std::optional<PngPicture> read_png(const std::filesystem::path& path);

struct DumpImage {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;
  std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(kWidth * kHeight, 0);
  std::uint32_t at(int x, int y) const { return rgb[y * kWidth + x]; }
  bool operator==(const DumpImage&) const = default;
};

// Nothing when the file is no readable PNG of 320x200.
std::optional<DumpImage> read_dump(const std::filesystem::path& path);

// The file a frame dump of frame `frame` has in `dir`: its number in six digits, ".png".
std::filesystem::path dump_file(const std::filesystem::path& dir, std::uint64_t frame);

// The frame dumps in `dir`, by frame number.
std::vector<std::uint64_t> dumped_frames(const std::filesystem::path& dir);

}  // namespace test_support
