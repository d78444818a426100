#include "tests/support/dump_image.h"

#include <png.h>

namespace test_support {

std::optional<DumpImage> read_dump(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  if (image.width != DumpImage::kWidth || image.height != DumpImage::kHeight) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
  DumpImage result;
  for (std::size_t i = 0; i < result.rgb.size(); ++i)
    result.rgb[i] =
        std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  return result;
}

}  // namespace test_support
