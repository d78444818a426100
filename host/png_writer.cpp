#include "host/png_writer.h"

#include <png.h>

#include "host/atomic_file.h"

namespace host {

namespace {

// The PNG encoding of an RGB image; empty on failure.
std::vector<unsigned char> encode_png(int width, int height,
                                      const std::vector<unsigned char>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // At most PNG_IMAGE_PNG_SIZE_MAX bytes: the encoder writes once into that room.
  std::vector<unsigned char> bytes(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = bytes.size();
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), width * 3, nullptr))
    size = 0;
  bytes.resize(size);
  png_image_free(&image);
  return bytes;
}

}  // namespace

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
                   const std::vector<unsigned char>& rgb, std::string* error) {
  std::string reason;
  bool ok = false;
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    reason = "cannot write " + path + ": the image is not " + std::to_string(width) + "x" +
             std::to_string(height) + " RGB pixels";
  } else if (std::vector<unsigned char> png = encode_png(width, height, rgb); png.empty()) {
    reason = "cannot write " + path + ": the PNG encoder failed";
  } else {
    ok = write_file_atomically(path, png.data(), png.size(), reason);
  }
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

bool write_png(const std::string& path, const pc::Picture& picture, std::string* error) {
  return write_png_rgb(path, pc::Picture::kWidth, pc::Picture::kRows, picture_rgb24(picture),
                       error);
}

}  // namespace host
