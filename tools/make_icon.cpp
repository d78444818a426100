// make-icon: the program's icon from one of its own frames, a build tool (not
// installed).
//
//   make-icon FRAME LEFT SIZE ICON
//
// Reads the frame dump FRAME (a PNG as --dump-frames writes it), finds the
// lit pixels right of column LEFT (the editor's column of numbers is left of
// it), cuts the square around them as the VGA monitor shows it (its pixels
// are 1.2 times as tall as wide: 320x200 shown at 4:3), with a margin, and
// scales that to SIZE x SIZE by area averaging into the PNG ICON, written
// beside its name and renamed into place. Exit codes: 0 done, 1 failed (a
// frame that cannot be read, has no lit pixel, an icon that cannot be
// written), 2 a command line that is refused.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/core/exit_codes.h"
#include "host/core/shown_text.h"
#include "host/export/png_writer.h"

namespace {

constexpr int kMaxSize = 1024;
// A shown pixel's height over its width: 200 rows fill the height of 4:3
// that 320 columns fill the width of.
constexpr double kPixelAspect = (320.0 * 3.0) / (200.0 * 4.0);
// The square is this much larger than the lit pixels' box, so no bob touches
// the icon's edge.
constexpr double kMargin = 1.1;
// A channel above this is lit; the picture's background is black.
constexpr unsigned char kLit = 16;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

std::optional<Image> read_png(const std::string& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGB;
  Image image{static_cast<int>(png.width), static_cast<int>(png.height),
              std::vector<unsigned char>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return std::nullopt;
  }
  return image;
}

// A region of the frame in its own pixels; it may reach outside the frame,
// whose outside is black.
struct Region {
  double x, y, width, height;
};

// The square, as shown, around the lit pixels at or right of `left`.
std::optional<Region> icon_region(const Image& image, int left) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = std::max(left, 0); x < image.width; ++x) {
      const unsigned char* p = image.at(x, y);
      if (std::max({p[0], p[1], p[2]}) <= kLit) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  const double side = kMargin * std::max(x1 - x0 + 1.0, (y1 - y0 + 1.0) * kPixelAspect);
  const double width = side, height = side / kPixelAspect;
  return Region{(x0 + x1 + 1) / 2.0 - width / 2, (y0 + y1 + 1) / 2.0 - height / 2, width, height};
}

// How much of the frame's pixel `p` lies in [from, to).
double overlap(int p, double from, double to) {
  return std::max(0.0, std::min(p + 1.0, to) - std::max<double>(p, from));
}

// The region scaled to size x size: each icon pixel is the mean of the frame
// pixels under it, each weighed by how much of it lies there.
std::vector<unsigned char> scaled(const Image& image, const Region& r, int size) {
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(size) * size * 3);
  const double step_x = r.width / size, step_y = r.height / size;
  for (int j = 0; j < size; ++j) {
    const double top = r.y + j * step_y, bottom = top + step_y;
    for (int i = 0; i < size; ++i) {
      const double left = r.x + i * step_x, right = left + step_x;
      double sum[3] = {0, 0, 0};
      for (int y = std::max(0, static_cast<int>(std::floor(top)));
           y < std::min(image.height, static_cast<int>(std::ceil(bottom))); ++y) {
        for (int x = std::max(0, static_cast<int>(std::floor(left)));
             x < std::min(image.width, static_cast<int>(std::ceil(right))); ++x) {
          const double weight = overlap(x, left, right) * overlap(y, top, bottom);
          for (int c = 0; c < 3; ++c) sum[c] += weight * image.at(x, y)[c];
        }
      }
      for (double channel : sum)
        rgb.push_back(static_cast<unsigned char>(std::lround(channel / (step_x * step_y))));
    }
  }
  return rgb;
}

bool parse_number(const std::string& text, int max, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= max;
}

int usage_error(const std::string& message) {
  std::cerr << "make-icon: " << host::shown_text(message)
            << "\nusage: make-icon FRAME LEFT SIZE ICON\n";
  return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage_error("four arguments needed");
  const std::string frame = argv[1], icon = argv[4];
  int left = 0, size = 0;
  if (!parse_number(argv[2], kMaxSize, left))
    return usage_error(std::string("bad LEFT ") + argv[2]);
  if (!parse_number(argv[3], kMaxSize, size) || size == 0)
    return usage_error(std::string("SIZE must be 1 to ") + std::to_string(kMaxSize));
  std::string error;
  std::optional<Image> image = read_png(frame, error);
  if (!image) {
    std::cerr << "make-icon: " << host::shown_text(error) << "\n";
    return host::kExitFailure;
  }
  std::optional<Region> region = icon_region(*image, left);
  if (!region) {
    std::cerr << "make-icon: " << host::shown_text(frame) << " has no lit pixel right of column "
              << left << "\n";
    return host::kExitFailure;
  }
  if (!host::write_png_rgb(icon, size, size, scaled(*image, *region, size), error)) {
    std::cerr << "make-icon: " << host::shown_text(error) << "\n";
    return host::kExitFailure;
  }
  return 0;
}
