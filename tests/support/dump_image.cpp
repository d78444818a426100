/*
 * Decodes PNG files through libpng's simplified API into RGB bytes, and packs those of a 320x200
 * picture into one integer a pixel.
 */
#include "tests/support/dump_image.h"

#include <png.h>

namespace test_support {

std::optional<PngPicture> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // The format must be set between the two reads: PNG_IMAGE_SIZE below depends on it, and libpng
  // converts the pixels to it.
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

}  // namespace test_support
