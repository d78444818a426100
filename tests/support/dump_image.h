// A 320x200 frame dump read back as 0xRRGGBB pixels, whatever PNG colour type
// it was written in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace test_support {

struct DumpImage {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;
  std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(kWidth * kHeight, 0);
  std::uint32_t at(int x, int y) const { return rgb[y * kWidth + x]; }
  bool operator==(const DumpImage&) const = default;
};

// Nothing when the file is no readable PNG of 320x200.
std::optional<DumpImage> read_dump(const std::filesystem::path& path);

}  // namespace test_support
