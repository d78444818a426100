/*
 * Decodes PNG files through libpng's simplified API and finds the numbered dumps in a folder. A
 * dump is first read as plain RGB bytes, then checked for size and packed into one integer a
 * pixel.
 */
#include "tests/support/dump_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace test_support {

std::optional<PngPicture> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set before PNG_IMAGE_SIZE, which depends on it: 320x200 at 3 bytes a pixel gives 192000.
  image.format = PNG_FORMAT_RGB;
  PngPicture picture{static_cast<int>(image.width), static_cast<int>(image.height),
                     std::vector<unsigned char>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

std::optional<DumpImage> read_dump(const std::filesystem::path& path) {
  std::optional<PngPicture> png = read_png(path);
  if (!png || png->width != DumpImage::kWidth || png->height != DumpImage::kHeight)
    return std::nullopt;
  DumpImage result;
  const std::vector<unsigned char>& bytes = png->rgb;
  // Bytes 0x12, 0x34, 0x56 become 0x123456.
  for (std::size_t i = 0; i < result.rgb.size(); ++i)
    result.rgb[i] =
        std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  return result;
}

std::filesystem::path dump_file(const std::filesystem::path& dir, std::uint64_t frame) {
  char name[32];
  // Frame 42 gives 000042.png; a longer number is not cut, and 20 digits still fit.
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frame));
  return dir / name;
}

std::vector<std::uint64_t> dumped_frames(const std::filesystem::path& dir) {
  std::vector<std::uint64_t> frames;
  // std::stoull throws on a name that does not start with a number.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir))
    frames.push_back(std::stoull(e.path().stem().string()));
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace test_support
