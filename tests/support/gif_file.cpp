/*
 * Reads a GIF through giflib into plain structures, then plays it by composing its images on one
 * screen. Reading copies what it needs out of giflib's memory, so the result outlives the closed
 * file. Playing needs only that copy, and carries the screen over from one image to the next.
 */
#include "tests/support/gif_file.h"

#include <gif_lib.h>

#include <algorithm>

namespace test_support {

namespace {

GifImage image_of(GifFileType* file, int i) {
  const SavedImage& saved = file->SavedImages[i];
  const GifImageDesc& desc = saved.ImageDesc;
  GifImage image;
  image.left = desc.Left;
  image.top = desc.Top;
  image.width = desc.Width;
  image.height = desc.Height;
  image.interlaced = desc.Interlace;
  GraphicsControlBlock control{};
  // Stays -1 when the image has no graphics control; colour numbers are bytes, 0 to 255, so none
  // then matches it.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
    image.delay_cs = control.DelayTime;
    image.disposal = control.DisposalMode;
    image.transparent = control.TransparentColor;
  }
  const std::size_t pixels =
      desc.Width > 0 && desc.Height > 0 ? static_cast<std::size_t>(desc.Width) * desc.Height : 0;
  // Without raster data both ends are the same null pointer, which gives an empty list.
  image.numbers.assign(saved.RasterBits, saved.RasterBits + (saved.RasterBits ? pixels : 0));
  if (const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : file->SColorMap)
    for (int c = 0; c < map->ColorCount; ++c)
      image.colours.push_back(std::uint32_t{map->Colors[c].Red} << 16 |
                              std::uint32_t{map->Colors[c].Green} << 8 | map->Colors[c].Blue);
  return image;
}

}  // namespace

std::optional<GifFile> read_gif(const std::filesystem::path& path) {
  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  if (file == nullptr) return std::nullopt;
  std::optional<GifFile> gif;
  if (DGifSlurp(file) == GIF_OK) {
    gif.emplace();
    gif->width = file->SWidth;
    gif->height = file->SHeight;
    for (int i = 0; i < file->ImageCount; ++i) gif->images.push_back(image_of(file, i));
  }
  DGifCloseFile(file, &code);
  return gif;
}

std::vector<GifShowing> play_gif(const GifFile& gif) {
  std::vector<GifShowing> showings;
  if (gif.width <= 0 || gif.height <= 0) return showings;
  const auto width = static_cast<std::size_t>(gif.width);
  std::vector<std::uint32_t> screen(width * static_cast<std::size_t>(gif.height), 0);
  for (const GifImage& image : gif.images) {
    // The showings made so far are still returned.
    if (image.colours.empty() || !image.on_screen(gif.width, gif.height)) break;
    // Taken before drawing, since DISPOSE_PREVIOUS brings this state back.
    const std::vector<std::uint32_t> before = screen;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
        if (image.numbers[at] == image.transparent) continue;
        // On a screen 320 wide, an image at left 10, top 5 puts its pixel x 2, y 1 at 6 * 320 + 12
        // = 1932.
        screen[(image.top + y) * width + image.left + x] = image.rgb(at);
      }
    // Recorded before disposal, which therefore shows only in the next image's screen.
    showings.push_back({screen, image.delay_cs});
    if (image.disposal == DISPOSE_BACKGROUND) {
      // Clears the image's rectangle alone, to black.
      for (int y = 0; y < image.height; ++y)
        std::fill_n(&screen[(image.top + y) * width + image.left], image.width, 0u);
    } else if (image.disposal == DISPOSE_PREVIOUS) {
      screen = before;
    }
  }
  return showings;
}

}  // namespace test_support
