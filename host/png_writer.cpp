/*
 * Writes pictures as PNG files, one byte a pixel with a palette when number_pixels can number all
 * the colours, three bytes a pixel otherwise. The write methods first fill scanlines_ and
 * numbering_; write_encoded then has the whole file built in file_ and only afterwards puts it on
 * disk, so a failed encoding never touches the path. The buffers and the zlib stream are members
 * used again by the next call, so one writer can serve only one call at a time.
 */
#include "host/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "host/atomic_file.h"

namespace host {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kPaletteType = 3, kRgbType = 2;   // colour types
constexpr unsigned char kFilterNone = 0, kFilterSub = 1;  // row filter types
constexpr unsigned char kPerceptual = 0;                  // sRGB rendering intent
// Half of 2 GB, so that the bound zlib gives for the output, somewhat above the input size, stays
// in range too.
constexpr std::size_t kMostScanlineBytes = std::size_t{1} << 30;

// PNG's numbers are big-endian.
void store_u32(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v >> 24);
  at[1] = static_cast<unsigned char>(v >> 16);
  at[2] = static_cast<unsigned char>(v >> 8);
  at[3] = static_cast<unsigned char>(v);
}

// Starts a chunk of `size` data bytes at the end of `out`; returns where its
// data goes.
std::size_t begin_chunk(std::vector<unsigned char>& out, const char* type, std::size_t size) {
  // Room for the length (4 bytes), the type (4), the data and the CRC (4). The result is an offset
  // because the resize may move the buffer. After the 8-byte signature, IHDR starts at 8, its 13
  // data bytes at 16, and the file is then 33 bytes long.
  std::size_t at = out.size();
  out.resize(at + 8 + size + 4);
  store_u32(&out[at], static_cast<std::uint32_t>(size));
  std::copy(type, type + 4, out.begin() + static_cast<std::ptrdiff_t>(at + 4));
  return at + 8;
}

// Ends the chunk whose data, `size` bytes, starts at `data`: its length, and
// its CRC over its type and data after them.
void end_chunk(std::vector<unsigned char>& out, std::size_t data, std::size_t size) {
  // The length is stored again because the data may have come out shorter than the room reserved,
  // as IDAT's does; it must never be longer.
  store_u32(&out[data - 8], static_cast<std::uint32_t>(size));
  // The type lies in the 4 bytes before the data; the length is not part of the CRC.
  uLong crc = crc32(0, out.data() + data - 4, static_cast<uInt>(size + 4));
  // Cuts off the unused reserve, so that the next chunk follows directly.
  out.resize(data + size + 4);
  store_u32(&out[data + size], static_cast<std::uint32_t>(crc));
}

void put_chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
               std::size_t size) {
  std::size_t at = begin_chunk(out, type, size);
  std::copy(data, data + size, out.begin() + static_cast<std::ptrdiff_t>(at));
  end_chunk(out, at, size);
}

}  // namespace

// zlib's compressor, set up once and reset for each file.
struct PngWriter::Compressor {
  // Declared before `ready`, whose initializer uses it. zlib's state points back at this struct,
  // so it must not be moved or copied once set up.
  z_stream stream{};
  bool ready = deflateInit(&stream, Z_BEST_SPEED) == Z_OK;
  ~Compressor() {
    if (ready) deflateEnd(&stream);
  }
};

PngWriter::PngWriter() : compressor_(std::make_unique<Compressor>()) {}

// Defined here, where Compressor is a complete type, as unique_ptr needs to delete it.
PngWriter::~PngWriter() = default;

bool PngWriter::compress_scanlines() {
  z_stream& z = compressor_->stream;
  // zlib takes 32-bit counts, and a chunk holds less than 2 GB.
  if (scanlines_.size() > kMostScanlineBytes) return false;
  if (!compressor_->ready || deflateReset(&z) != Z_OK) return false;
  // With this much room a single deflate call can finish the stream, so no loop is needed.
  const uLong bound = deflateBound(&z, static_cast<uLong>(scanlines_.size()));
  std::size_t at = begin_chunk(file_, "IDAT", bound);
  z.next_in = scanlines_.data();
  z.avail_in = static_cast<uInt>(scanlines_.size());
  // Taken only after begin_chunk, whose resize may have moved the buffer.
  z.next_out = file_.data() + at;
  z.avail_out = static_cast<uInt>(bound);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  end_chunk(file_, at, z.total_out);
  return true;
}

bool PngWriter::encode(int width, int height, Kind kind) {
  file_.assign(kSignature, kSignature + sizeof kSignature);
  // Compression, filter method and interlace (bytes 10 to 12): the only
  // methods, and none.
  unsigned char header[13] = {};
  store_u32(header, static_cast<std::uint32_t>(width));
  store_u32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;  // bits per sample
  header[9] = kind == Kind::kNumbered ? kPaletteType : kRgbType;
  put_chunk(file_, "IHDR", header, sizeof header);
  // The colours are the display's own, as sRGB.
  put_chunk(file_, "sRGB", &kPerceptual, 1);
  if (kind == Kind::kNumbered) {
    // Entry n has to be the colour that pixel byte n stands for, so the keys go out in their own
    // order, three bytes each: 0xFF8040 becomes FF 80 40. PNG wants the palette before the image
    // data.
    const std::size_t size = 3 * numbering_.keys().size();
    const std::size_t start = begin_chunk(file_, "PLTE", size);
    std::size_t at = start;
    for (std::uint32_t c : numbering_.keys()) {
      file_[at++] = static_cast<unsigned char>(c >> 16);
      file_[at++] = static_cast<unsigned char>(c >> 8);
      file_[at++] = static_cast<unsigned char>(c);
    }
    end_chunk(file_, start, size);
  }
  if (!compress_scanlines()) return false;
  put_chunk(file_, "IEND", nullptr, 0);
  return true;
}

bool PngWriter::write_encoded(const std::string& path, int width, int height, Kind kind,
                              std::string* error) {
  std::string reason;
  bool ok = false;
  bool encoded = false;
  // Running out of memory while the file is built becomes an ordinary failure with a message.
  try {
    encoded = encode(width, height, kind);
  } catch (const std::bad_alloc&) {
  }
  if (!encoded)
    reason = "cannot write " + path + ": the PNG encoder failed";
  else
    ok = write_file_atomically(path, file_.data(), file_.size(), reason);
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

// Replaces whatever a broken-off numbering left in scanlines_. Each byte is stored as its
// difference from the same channel of the pixel to the left, modulo 256: a red of 10 after one of
// 250 gives 16. The first pixel has no left neighbour and is stored as it is, so the width must be
// at least 1.
void PngWriter::rgb_scanlines(int width, int height, const unsigned char* rgb) {
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  scanlines_.resize((row + 1) * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const unsigned char* in = rgb + y * row;
    unsigned char* out = &scanlines_[y * (row + 1)];
    out[0] = kFilterSub;
    std::copy(in, in + 3, out + 1);
    for (std::size_t i = 3; i < row; ++i)
      out[1 + i] = static_cast<unsigned char>(in[i] - in[i - 3]);
  }
}

bool PngWriter::write(const std::string& path, const pc::Picture& picture, std::string* error) {
  constexpr int kWidth = pc::Picture::kWidth, kRows = pc::Picture::kRows;
  numbering_.clear();
  // Each row has one byte more than its pixels, for the filter type.
  scanlines_.resize(static_cast<std::size_t>(kWidth + 1) * kRows);
  bool numbered = true;
  for (int y = 0; y < kRows && numbered; ++y) {
    unsigned char* out = &scanlines_[static_cast<std::size_t>(y) * (kWidth + 1)];
    out[0] = kFilterNone;
    // The numbering is shared by all rows. The first row that cannot be numbered ends the loop,
    // and the picture is done again as RGB.
    numbered = number_pixels(picture_row(picture, y), kWidth, numbering_, out + 1);
  }
  if (!numbered) rgb_scanlines(kWidth, kRows, picture_rgb24(picture).data());
  return write_encoded(path, kWidth, kRows, numbered ? Kind::kNumbered : Kind::kRgb, error);
}

bool PngWriter::write_rgb(const std::string& path, int width, int height,
                          const std::vector<unsigned char>& rgb, std::string* error) {
  // The sign is tested before the casts, and the size has to match exactly, since the loops below
  // read the pixels without further checks.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    if (error != nullptr)
      *error = "cannot write " + path + ": the image is not " + std::to_string(width) + "x" +
               std::to_string(height) + " RGB pixels";
    return false;
  }
  numbering_.clear();
  row_.resize(static_cast<std::size_t>(width));
  scanlines_.resize(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height));
  bool numbered = true;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height) && numbered; ++y) {
    const unsigned char* in = &rgb[y * row_.size() * 3];
    // Packs each pixel as 0xRRGGBB, the form in which the palette is later taken apart.
    for (std::size_t x = 0; x < row_.size(); ++x)
      row_[x] = std::uint32_t{in[3 * x]} << 16 | std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x + 2];
    unsigned char* out = &scanlines_[y * (row_.size() + 1)];
    out[0] = kFilterNone;
    numbered = number_pixels(row_.data(), width, numbering_, out + 1);
  }
  if (!numbered) rgb_scanlines(width, height, rgb.data());
  return write_encoded(path, width, height, numbered ? Kind::kNumbered : Kind::kRgb, error);
}

std::vector<unsigned char> picture_rgb24(const pc::Picture& picture) {
  std::vector<unsigned char> rgb;
  rgb.reserve(pc::Picture::kWidth * pc::Picture::kRows * 3);
  for (int y = 0; y < pc::Picture::kRows; ++y) {
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      // Bits 24 to 31 of a pixel are dropped.
      std::uint32_t p = picture.at(x, y);
      rgb.push_back(static_cast<unsigned char>(p >> 16));
      rgb.push_back(static_cast<unsigned char>(p >> 8));
      rgb.push_back(static_cast<unsigned char>(p));
    }
  }
  return rgb;
}

bool write_png(const std::string& path, const pc::Picture& picture, std::string* error) {
  // Sets up a new compressor on each call; for a series of images, one PngWriter kept by the
  // caller saves that.
  return PngWriter().write(path, picture, error);
}

bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<unsigned char>& rgb, std::string* error) {
  return PngWriter().write_rgb(path, width, height, rgb, error);
}

}  // namespace host
