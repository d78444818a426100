/*
 * Turns pictures, frames and raw pixels into PNG files. Each write function first tries to give
 * the image's colours numbers, filling pixels_ with one byte a pixel and numbering_ with the
 * palette; if there are too many colours, pixels_ is filled again with three bytes a pixel.
 * write_encoded then has encode build the whole PNG in file_, and only a complete one goes to
 * disk. The buffers and numbering_ are shared by all these steps, so pixels_ and numbering_ must
 * belong to the same image when encode runs.
 */
#include "host/export/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/core/atomic_file.h"

namespace host {

namespace {

// What libpng's callbacks share with the writer: where the file's bytes go,
// and why the encoding stopped.
struct Encoding {
  std::vector<unsigned char>* file = nullptr;
  // A fixed array, so that recording a reason needs no memory, even when memory has just run out.
  // A longer message is cut to fit.
  char reason[160] = {};
};

// The layout libpng is given: plain values only, as the function that calls
// setjmp must hold nothing that needs destroying.
struct Layout {
  int width = 0, height = 0;
  bool numbered = false;
  const png_color* palette = nullptr;
  int colours = 0;
  unsigned char* const* rows = nullptr;
};

// Row y of the 320x200 picture, 320 pixels 0x00RRGGBB: the first of the
// row's two scans, as Picture::at takes it.
const std::uint32_t* picture_row(const pc::Picture& picture, int y) {
  return &picture
              .pixels[static_cast<std::size_t>(pc::Picture::line_of_row(y)) * pc::Picture::kWidth];
}

// libpng calls this with each piece of the file. An exception must not travel through libpng's C
// code, so a failed allocation is turned into a libpng error.
void append_bytes(png_structp png, png_bytep data, std::size_t size) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    encoding->file->insert(encoding->file->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // Raised after the catch block has ended: png_error leaves by longjmp, which from inside the
  // handler would skip the release of the exception.
  if (!stored) png_error(png, "out of memory");
}

// The bytes go to memory, so there is nothing to flush. A function is still given, because for a
// null one libpng would use its own, which takes the io pointer for a FILE.
void no_flush(png_structp) {}

// libpng requires that its error function does not return. The message is copied into the encoding
// before the jump, and encode reads it from there once the libpng structures are gone.
[[noreturn]] void stop_encoding(png_structp png, png_const_charp message) {
  auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
  std::snprintf(encoding->reason, sizeof encoding->reason, "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr.
void ignore_warning(png_structp, png_const_charp) {}

// Writes the image through libpng; false (its reason in the encoding) if
// libpng stopped.
bool write_with_libpng(png_structp png, png_infop info, const Layout& layout) {
  // An error in any libpng call below lands here a second time, with setjmp returning nonzero. The
  // layout is not changed after setjmp, so its values stay valid across the jump.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), 8,
               layout.numbered ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // The colours are the display's own, as sRGB.
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (layout.numbered) {
    png_set_PLTE(png, info, layout.palette, layout.colours);
    // Every number is one of the palette's, by construction: libpng need not scan each row
    // for the largest (a third of its own time on a frame).
    png_set_check_for_invalid_index(png, 0);
  }
  // SUB stores each byte as its difference from the same channel of the pixel to the left, so an
  // even stretch of colour becomes zeros that compress well. Neighbouring colour numbers have no
  // such relation.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.numbered ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  // zlib's fastest matcher; libpng would pick Z_FILTERED for filtered rows.
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  // Writes the header and palette, so everything set above has to come before it.
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(layout.rows));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// Expects pixels_ to hold height rows of width pixels, in the layout that kind names. For
// kNumbered, numbering_ must still be the one the numbers were made with.
bool PngWriter::encode(int width, int height, Kind kind, std::string& reason) {
  file_.clear();
  rows_.resize(static_cast<std::size_t>(height));
  const std::size_t row_bytes = static_cast<std::size_t>(width) * (kind == Kind::kRgb ? 3 : 1);
  // The pointers lead into pixels_ and go stale when it is resized, so they are made anew for each
  // file.
  for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] = &pixels_[y * row_bytes];
  std::array<png_color, ColourNumbering::kMaxColours> palette{};
  if (kind == Kind::kNumbered) {
    // Key i becomes palette entry i, the colour that number i in the pixels stands for: 0x00AA5500
    // gives red AA, green 55, blue 00. Entries past numbering_.size() stay black and are not
    // handed to libpng.
    std::transform(numbering_.keys().begin(), numbering_.keys().end(), palette.begin(),
                   [](std::uint32_t c) {
                     return png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                      static_cast<png_byte>(c)};
                   });
  }
  const Layout layout{
      width, height, kind == Kind::kNumbered, palette.data(), numbering_.size(), rows_.data()};
  Encoding encoding;
  encoding.file = &file_;
  // The encoding is passed twice, here as the error pointer for stop_encoding and below as the io
  // pointer for append_bytes.
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, stop_encoding, ignore_warning);
  // info stays null if either structure could not be made, so one test covers both.
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &encoding, append_bytes, no_flush);
    written = write_with_libpng(png, info, layout);
  } else {
    std::snprintf(encoding.reason, sizeof encoding.reason, "out of memory");
  }
  // Reached on success and failure alike; libpng accepts null pointers here, so a half-made pair
  // is freed too.
  png_destroy_write_struct(&png, &info);
  if (!written) reason = encoding.reason;
  return written;
}

bool PngWriter::write_encoded(const std::string& path, int width, int height, Kind kind,
                              std::string& error) {
  std::string reason;
  if (!encode(width, height, kind, reason)) {
    error = "cannot write " + path + ": the PNG encoder failed (" + reason + ")";
    return false;
  }
  return write_file_atomically(path, file_.data(), file_.size(), error);
}

// Replaces the whole of pixels_, including the numbers of the rows done before the colours ran
// out.
void PngWriter::rgb_rows(int width, int height, const unsigned char* rgb) {
  pixels_.assign(rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

bool PngWriter::write(const std::string& path, const pc::Picture& picture, std::string& error) {
  constexpr int kWidth = pc::Picture::kWidth, kRows = pc::Picture::kRows;
  numbering_.clear();
  pixels_.resize(static_cast<std::size_t>(kWidth) * kRows);
  bool numbered = true;
  // Stops at the first row that brings in too many colours; the numbers so far are then of no use
  // and the picture starts over as RGB.
  for (int y = 0; y < kRows && numbered; ++y)
    numbered = number_pixels(picture_row(picture, y), kWidth, numbering_,
                             &pixels_[static_cast<std::size_t>(y) * kWidth]);
  if (!numbered) rgb_rows(kWidth, kRows, picture_rgb24(picture).data());
  return write_encoded(path, kWidth, kRows, numbered ? Kind::kNumbered : Kind::kRgb, error);
}

// Works in two passes: the first only checks that the frame qualifies, so a refusal leaves
// numbering_ and numbers untouched. On success numbering_ holds the palette that encode will
// store.
bool PngWriter::number_frame(const pc::ScannedFrame& frame, unsigned char* numbers) {
  constexpr int kWidth = pc::Picture::kWidth, kRows = pc::Picture::kRows;
  const pc::RgbPalette* colours = nullptr;
  for (int y = 0; y < kRows; ++y) {
    const pc::ScannedFrame::LineView view = frame.line_view(pc::Picture::line_of_row(y));
    // Palettes are compared by address, not by content. Equal palettes at two addresses merely
    // send the frame down the RGB way.
    if (view.width != kWidth || (colours != nullptr && view.colours != colours)) return false;
    colours = view.colours;
  }
  // Numbered in the order the colours first appear, as number_pixels numbers the RGB
  // picture; an index's colour is looked up once. At most 256 indices: never too many.
  // Runs of one index, as the background is, go eight at a time.
  numbering_.clear();
  std::array<int, 256> number_of;
  // -1 marks an index not met yet.
  number_of.fill(-1);
  auto number_of_index = [&](std::uint8_t index) {
    int& number = number_of[index];
    if (number < 0) number = numbering_.number((*colours)[index] & 0xFFFFFF);
    return static_cast<unsigned char>(number);
  };
  std::uint8_t last = frame.line_view(0).indices[0];
  unsigned char last_number = number_of_index(last);
  for (int y = 0; y < kRows; ++y) {
    const std::uint8_t* indices = frame.line_view(pc::Picture::line_of_row(y)).indices;
    unsigned char* out = numbers + static_cast<std::size_t>(y) * kWidth;
    for (int x = 0; x < kWidth;) {
      std::uint64_t eight;
      // memcpy reads the eight bytes whatever their alignment.
      std::memcpy(&eight, indices + x, sizeof eight);  // 320 is a multiple of 8
      // The product repeats the byte eight times: 0x07 becomes 0x0707070707070707. All bytes being
      // equal, the machine's byte order does not matter.
      if (eight == last * 0x0101010101010101u) {
        std::memset(out + x, last_number, 8);
        x += 8;
        continue;
      }
      // A mixed group goes pixel by pixel. last carries over into the next group and the next row,
      // so a run may cross either.
      for (const int end = x + 8; x < end; ++x) {
        if (indices[x] != last) {
          last = indices[x];
          last_number = number_of_index(last);
        }
        out[x] = last_number;
      }
    }
  }
  return true;
}

bool PngWriter::write(const std::string& path, const pc::ScannedFrame& frame, std::string& error) {
  pixels_.resize(static_cast<std::size_t>(pc::Picture::kWidth) * pc::Picture::kRows);
  // The RGB way clears numbering_ and fills pixels_ afresh, so nothing of the refused attempt
  // remains.
  if (!number_frame(frame, pixels_.data())) return write(path, frame.rgb(), error);
  return write_encoded(path, pc::Picture::kWidth, pc::Picture::kRows, Kind::kNumbered, error);
}

bool PngWriter::write(const std::string& path, const pc::ScannedFrame& frame, int width, int height,
                      std::string& error) {
  if (width == pc::Picture::kWidth && height == pc::Picture::kRows)
    return write(path, frame, error);
  constexpr std::size_t kFramePixels = std::size_t{pc::Picture::kWidth} * pc::Picture::kRows;
  scaler_.resize(width, height);
  // Sizes are taken from the scaler, which raises anything below 1 to 1, and not from the
  // arguments.
  const std::size_t size =
      static_cast<std::size_t>(scaler_.width()) * static_cast<std::size_t>(scaler_.height());
  frame_numbers_.resize(kFramePixels);
  if (number_frame(frame, frame_numbers_.data())) {
    pixels_.resize(size);
    // Numbers can be scaled like colours because each output pixel is a copy of one source pixel,
    // never a mix. The palette stays valid as it is.
    scaler_.scale(frame_numbers_.data(), pixels_.data());
    return write_encoded(path, scaler_.width(), scaler_.height(), Kind::kNumbered, error);
  }
  // Rows of other widths or palettes: the RGB picture, scaled, of whatever colours it has.
  const pc::Picture& picture = frame.rgb();
  frame_pixels_.resize(kFramePixels);
  // Gathers the picture's rows one directly after another, as the scaler reads them; in the
  // picture they lie at line_of_row(y).
  for (int y = 0; y < pc::Picture::kRows; ++y)
    std::copy_n(picture_row(picture, y), pc::Picture::kWidth,
                &frame_pixels_[static_cast<std::size_t>(y) * pc::Picture::kWidth]);
  std::vector<std::uint32_t> scaled(size);
  scaler_.scale(frame_pixels_.data(), scaled.data());
  // write_pixels numbers the colours again, so a scaled frame of few enough colours still becomes
  // a palette file.
  return write_pixels(path, scaler_.width(), scaler_.height(), scaled.data(), error);
}

bool PngWriter::write_rgb(const std::string& path, int width, int height,
                          const std::vector<unsigned char>& rgb, std::string& error) {
  // The signs are tested first, so a negative size is refused before it is converted to an
  // unsigned one. A 2x2 image must have exactly 12 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    error = "cannot write " + path + ": the image is not " + std::to_string(width) + "x" +
            std::to_string(height) + " RGB pixels";
    return false;
  }
  numbering_.clear();
  row_.resize(static_cast<std::size_t>(width));
  pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  bool numbered = true;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height) && numbered; ++y) {
    const unsigned char* in = &rgb[y * row_.size() * 3];
    // Packs three bytes into the form number_pixels takes: 12, 34, 56 in hex become 0x00123456.
    for (std::size_t x = 0; x < row_.size(); ++x)
      row_[x] = std::uint32_t{in[3 * x]} << 16 | std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x + 2];
    numbered = number_pixels(row_.data(), width, numbering_, &pixels_[y * row_.size()]);
  }
  if (!numbered) rgb_rows(width, height, rgb.data());
  return write_encoded(path, width, height, numbered ? Kind::kNumbered : Kind::kRgb, error);
}

// pixels must point to width x height values with no gap between rows.
bool PngWriter::write_pixels(const std::string& path, int width, int height,
                             const std::uint32_t* pixels, std::string& error) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  numbering_.clear();
  pixels_.resize(w * h);
  bool numbered = true;
  for (std::size_t y = 0; y < h && numbered; ++y)
    numbered = number_pixels(pixels + y * w, width, numbering_, &pixels_[y * w]);
  if (!numbered) {
    // append_rgb24 adds to what is there, so the numbers have to go first.
    pixels_.clear();
    append_rgb24(std::span(pixels, w * h), pixels_);
  }
  return write_encoded(path, width, height, numbered ? Kind::kNumbered : Kind::kRgb, error);
}

void append_rgb24(std::span<const std::uint32_t> pixels, std::vector<unsigned char>& rgb) {
  const std::size_t start = rgb.size();
  rgb.resize(start + pixels.size() * 3);
  // Taken after the resize, which may move the buffer.
  unsigned char* out = rgb.data() + start;
  for (std::uint32_t p : pixels) {
    out[0] = static_cast<unsigned char>(p >> 16);
    out[1] = static_cast<unsigned char>(p >> 8);
    out[2] = static_cast<unsigned char>(p);
    out += 3;
  }
}

std::vector<unsigned char> picture_rgb24(const pc::Picture& picture) {
  std::vector<unsigned char> rgb;
  // Room for the whole picture, so the appends below need not move it.
  rgb.reserve(pc::Picture::kWidth * pc::Picture::kRows * 3);
  for (int y = 0; y < pc::Picture::kRows; ++y)
    append_rgb24(std::span(picture_row(picture, y), pc::Picture::kWidth), rgb);
  return rgb;
}

bool write_png(const std::string& path, const pc::Picture& picture, std::string& error) {
  return PngWriter().write(path, picture, error);
}

bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<unsigned char>& rgb, std::string& error) {
  return PngWriter().write_rgb(path, width, height, rgb, error);
}

}  // namespace host
