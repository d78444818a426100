#include "host/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/png_writer.h"

namespace host {

namespace {

constexpr int kWidth = pc::Picture::kWidth;
constexpr int kRows = pc::Picture::kRows;
constexpr pc::Picoseconds kCentisecondPs = 10 * pc::kPicosecondsPerMillisecond;
// A delay below 2 cs would be played as 10 cs by browsers.
constexpr std::uint64_t kMinDelayCs = 2;
constexpr std::uint64_t kMaxDelayCs = 0xFFFF;
// Encoded bytes are written to the file once this many have gathered.
constexpr std::size_t kWriteBlock = 64 * 1024;
// A changed rectangle of at least this share of the screen is stored as the whole screen.
constexpr double kWholeScreenShare = 0.9;
// Disposal method 1 in a graphic control block: the image stays when the next
// one is drawn over it.
constexpr std::uint8_t kKeepImage = 1 << 2;

void put_u16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The colour that a colour of a picture of more than 256 colours is shown
// as: its top 3 bits of red and green and 2 of blue, spread over 0 to 255.
std::uint32_t reduced_colour(std::uint32_t c) {
  static const std::array<std::uint32_t, 256> kColours = [] {
    std::array<std::uint32_t, 256> colours{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
      colours[i] = r << 16 | g << 8 | b;
    }
    return colours;
  }();
  return kColours[(c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 0x03)];
}

// Bits of a colour table that holds `colours` entries: a power of two, at least 2.
int table_bits(int colours) {
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  return bits;
}

}  // namespace

GifWriter::GifWriter(std::unique_ptr<AtomicFile> file)
    : file_(std::move(file)),
      shown_(static_cast<std::size_t>(kWidth) * kRows),
      reduced_(static_cast<std::size_t>(kWidth) * kRows) {
  // The header and the screen: 320x200, 8 bits of colour resolution, no
  // colour table of its own (each image has one), background 0.
  static const std::uint8_t kHeader[] = {
      'G',         'I',          'F',        '8',  '9', 'a', kWidth & 0xFF,
      kWidth >> 8, kRows & 0xFF, kRows >> 8, 0x70, 0,   0};
  // The application extension that makes browsers loop the animation for ever.
  static const std::uint8_t kLoop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                       'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  put(kHeader, sizeof kHeader);
  put(kLoop, sizeof kLoop);
}

std::unique_ptr<GifWriter> GifWriter::create(const std::string& path, std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::create(path, error);
  if (!file) return nullptr;
  return std::unique_ptr<GifWriter>(new GifWriter(std::move(file)));
}

void GifWriter::put(const std::uint8_t* bytes, std::size_t size) {
  if (!ok_) return;
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= kWriteBlock) flush();
}

bool GifWriter::flush() {
  std::string reason;
  if (!buffer_.empty() && !file_->write(buffer_.data(), buffer_.size(), reason)) {
    fail(reason);
    return false;
  }
  buffer_.clear();
  return true;
}

void GifWriter::fail(const std::string& reason) {
  if (!ok_) return;
  ok_ = false;
  error_ = reason;
}

std::uint64_t GifWriter::centiseconds_since_first(pc::Picoseconds t) const {
  pc::Picoseconds elapsed = t > first_start_ps_ ? t - first_start_ps_ : 0;
  return (elapsed + kCentisecondPs / 2) / kCentisecondPs;
}

std::uint64_t GifWriter::delay_between(pc::Picoseconds from, pc::Picoseconds to) const {
  std::uint64_t a = centiseconds_since_first(from);
  std::uint64_t b = centiseconds_since_first(to);
  return std::min(std::max(b > a ? b - a : 0, kMinDelayCs), kMaxDelayCs);
}

void GifWriter::add_frame(std::uint64_t frame, pc::Picoseconds start_ps,
                          const pc::Picture& picture) {
  if (finished_) return;
  if (!have_first_) {
    have_first_ = true;
    first_frame_ = frame;
    first_start_ps_ = start_ps;
  }
  if ((frame - first_frame_) % 2 != 0) return;
  Rows rows;
  const Rectangle changed = prepare(picture, rows);
  if (have_held_) {
    // The held image's frame is shown until this one starts.
    held_cs_ += delay_between(held_last_start_ps_, start_ps);
    held_last_start_ps_ = start_ps;
    if (changed.width == 0) return;  // the same picture: the held image stays longer
    write_held(held_cs_);
  }
  encode_image(changed, numbering_, numbers_.data(), held_image_);
  for (int y = changed.y; y < changed.y + changed.height; ++y)
    std::copy_n(rows.row(y) + changed.x, changed.width,
                &shown_[static_cast<std::size_t>(y) * kWidth + changed.x]);
  have_held_ = true;
  held_cs_ = 0;
  held_last_start_ps_ = start_ps;
}

GifWriter::Rectangle GifWriter::prepare(const pc::Picture& picture, Rows& rows) {
  rows = {picture.pixels.data(), 2 * kWidth};  // the first scan of each row
  if (have_held_ && shown_exact_) {
    // The picture's colours are among those shown and those of what it
    // changes: if these are at most 256, the picture keeps its colours.
    Rectangle changed = changed_rectangle(rows);
    if (changed.width == 0) return changed;
    changed = stored_rectangle(changed);
    number_rectangle(rows, changed);
    if (known_colours_.add_all(numbering_.keys())) return changed;
  }
  // Counted: a picture of more than 256 colours is shown reduced.
  numbers_.resize(static_cast<std::size_t>(kWidth) * kRows);
  known_colours_.clear();
  shown_exact_ = true;
  for (int y = 0; y < kRows && shown_exact_; ++y)
    shown_exact_ = number_pixels(rows.row(y), kWidth, known_colours_,
                                 &numbers_[static_cast<std::size_t>(y) * kWidth]);
  if (!shown_exact_) {
    for (int y = 0; y < kRows; ++y)
      std::transform(rows.row(y), rows.row(y) + kWidth,
                     &reduced_[static_cast<std::size_t>(y) * kWidth], reduced_colour);
    rows = {reduced_.data(), kWidth};
  }
  Rectangle changed = have_held_ ? changed_rectangle(rows) : kScreen;
  if (changed.width == 0) return changed;
  changed = stored_rectangle(changed);
  number_rectangle(rows, changed);
  return changed;
}

GifWriter::Rectangle GifWriter::changed_rectangle(const Rows& rows) const {
  auto row_differs = [&](int y) {
    return std::memcmp(rows.row(y), &shown_[static_cast<std::size_t>(y) * kWidth],
                       kWidth * sizeof(std::uint32_t)) != 0;
  };
  int top = 0;
  while (top < kRows && !row_differs(top)) ++top;
  if (top == kRows) return {};
  int bottom = kRows - 1;
  while (!row_differs(bottom)) --bottom;
  // Each row is searched from either end only as far as the columns found so far.
  int left = kWidth, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint32_t* a = rows.row(y);
    const std::uint32_t* b = &shown_[static_cast<std::size_t>(y) * kWidth];
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = kWidth - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

GifWriter::Rectangle GifWriter::stored_rectangle(const Rectangle& changed) {
  // A change over nearly all of the screen is stored whole: it costs hardly
  // more, and the image stands on its own.
  if (changed.width * changed.height >= kWholeScreenShare * kWidth * kRows) return kScreen;
  return changed;
}

void GifWriter::number_rectangle(const Rows& rows, const Rectangle& r) {
  numbers_.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  numbering_.clear();
  // At most 256 colours: the rows hold those of a picture of at most 256, or
  // the reduced ones.
  for (int y = 0; y < r.height; ++y)
    number_pixels(rows.row(r.y + y) + r.x, r.width, numbering_,
                  &numbers_[static_cast<std::size_t>(y) * r.width]);
}

void GifWriter::encode_image(const Rectangle& r, const ColourNumbering& colours,
                             const std::uint8_t* numbers, std::vector<std::uint8_t>& out) {
  const int bits = table_bits(colours.size());
  out.clear();
  out.push_back(0x2C);
  put_u16(out, r.x);
  put_u16(out, r.y);
  put_u16(out, r.width);
  put_u16(out, r.height);
  out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1)));  // a colour table of its own
  for (int i = 0; i < (1 << bits); ++i) {
    std::uint32_t c = i < colours.size() ? colours.keys()[static_cast<std::size_t>(i)] : 0;
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  lzw_.encode(numbers, static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height),
              std::max(2, bits), out);
}

void GifWriter::write_held(std::uint64_t delay_cs) {
  // A delay longer than a graphic control block holds goes on in images
  // that draw a pixel as it is.
  while (true) {
    const std::uint64_t delay = std::min(delay_cs, kMaxDelayCs);
    // No transparent colour: an image sets every pixel it covers.
    const std::uint8_t control[] = {0x21,
                                    0xF9,
                                    4,
                                    kKeepImage,
                                    static_cast<std::uint8_t>(delay),
                                    static_cast<std::uint8_t>(delay >> 8),
                                    0,
                                    0};
    put(control, sizeof control);
    put(held_image_.data(), held_image_.size());
    if (ok_) {
      ++frames_written_;
      total_cs_ += delay;
    }
    delay_cs -= delay;
    if (delay_cs == 0) break;
    ColourNumbering colour;
    colour.number(shown_[0] & 0xFFFFFF);
    const std::uint8_t number = 0;
    encode_image({0, 0, 1, 1}, colour, &number, held_image_);
  }
}

bool GifWriter::finish(pc::Picoseconds end_ps) {
  if (finished_) return ok_;
  finished_ = true;
  if (have_held_) {
    held_cs_ += delay_between(held_last_start_ps_, std::max(end_ps, held_last_start_ps_));
    write_held(held_cs_);
    have_held_ = false;
  }
  static const std::uint8_t kTrailer = 0x3B;
  put(&kTrailer, 1);
  std::string reason;
  if (ok_ && flush() && !file_->commit(reason)) fail(reason);
  if (!ok_) file_->abandon();
  return ok_;
}

}  // namespace host
