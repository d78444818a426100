#include "host/png_writer.h"

#include <png.h>

#include <cstdio>

namespace host {

std::vector<unsigned char> picture_rgb24(const pc::Picture& picture) {
  std::vector<unsigned char> rgb;
  rgb.reserve(pc::Picture::kWidth * pc::Picture::kRows * 3);
  for (int y = 0; y < pc::Picture::kRows; ++y) {
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      std::uint32_t p = picture.at(x, y);
      rgb.push_back(static_cast<unsigned char>(p >> 16));
      rgb.push_back(static_cast<unsigned char>(p >> 8));
      rgb.push_back(static_cast<unsigned char>(p));
    }
  }
  return rgb;
}

bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<unsigned char>& rgb) {
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
  png_image_free(&image);
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool write_png(const std::string& path, const pc::Picture& picture) {
  return write_png_rgb(path, pc::Picture::kWidth, pc::Picture::kRows, picture_rgb24(picture));
}

}  // namespace host
