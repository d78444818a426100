// Frame capture: a picture as a PNG file, 320x200 or scaled.
//
// A picture of at most 256 colours, as the display's are unless the palette
// changed while it was scanned, is stored as 8-bit colour numbers with its
// palette; any other as RGB. Readers get the same pixels either way. libpng
// writes the file: rows of colour numbers unfiltered (filters gain little on
// them), RGB rows as differences to the pixel on the left, both compressed at
// zlib's fastest level: a run may dump every frame. (zlib's run-length
// strategy is no faster on the editor's frames and makes files 16% larger.)
//
// Every file is written beside its destination and renamed into place once
// complete (host/core/atomic_file.h): a failed write leaves nothing behind and an
// existing file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/export/colour_numbering.h"
#include "host/export/nearest_scaler.h"
#include "platform/vga/vga.h"

namespace host {

// Writes PNG files one after another, keeping its buffers from one file to
// the next.
class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Writes the picture to `path`; false on failure, with the reason, naming
  // the file, in `error`.
  bool write(const std::string& path, const pc::Picture& picture, std::string& error);
  // Writes the picture of a kept frame. When every row shows all 320 pixels in
  // one palette, as the display's frames do unless the palette or the width
  // changed while they were scanned, the colour numbers are taken from the
  // frame's colour indices and no RGB picture is made; the file is the same.
  bool write(const std::string& path, const pc::ScannedFrame& frame, std::string& error);
  // The same at width x height, each pixel the frame's pixel under its centre
  // (host/export/nearest_scaler.h): the frame's colours, in a palette file
  // whenever the frame is. A frame in one palette is scaled as colour numbers.
  bool write(const std::string& path, const pc::ScannedFrame& frame, int width, int height,
             std::string& error);
  // Writes any image of width x height pixels 0x00RRGGBB, row after row.
  bool write_pixels(const std::string& path, int width, int height, const std::uint32_t* pixels,
                    std::string& error);
  // Writes any RGB image (width x height x 3 bytes).
  bool write_rgb(const std::string& path, int width, int height,
                 const std::vector<unsigned char>& rgb, std::string& error);

 private:
  enum class Kind : unsigned char { kNumbered, kRgb };

  void rgb_rows(int width, int height, const unsigned char* rgb);
  // The frame's colour numbers, 320 x 200, into `numbers`; false, with nothing numbered, when
  // some row is narrower than 320 pixels or in another palette than the first.
  bool number_frame(const pc::ScannedFrame& frame, unsigned char* numbers);
  bool encode(int width, int height, Kind kind, std::string& reason);
  bool write_encoded(const std::string& path, int width, int height, Kind kind, std::string& error);

  ColourNumbering numbering_;
  NearestScaler scaler_;
  // A frame's 320 x 200 colour numbers or pixels 0x00RRGGBB, before they are scaled.
  std::vector<unsigned char> frame_numbers_;
  std::vector<std::uint32_t> frame_pixels_;
  // The image's rows, one after another: colour numbers or RGB bytes.
  std::vector<unsigned char> pixels_;
  std::vector<unsigned char*> rows_;
  std::vector<std::uint32_t> row_;
  std::vector<unsigned char> file_;
};

// Pixels 0x00RRGGBB as RGB bytes, appended to `rgb`.
void append_rgb24(std::span<const std::uint32_t> pixels, std::vector<unsigned char>& rgb);
// The 320x200 picture as RGB bytes, row by row.
std::vector<unsigned char> picture_rgb24(const pc::Picture& picture);
// One file with a writer of its own; false with the reason, naming the file,
// in `error`.
bool write_png(const std::string& path, const pc::Picture& picture, std::string& error);
bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<unsigned char>& rgb, std::string& error);

}  // namespace host
