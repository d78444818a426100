#include "host/export/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/export/png_writer.h"

namespace host {

namespace {

constexpr pc::Picoseconds kCentisecondPs = 10 * pc::kPicosecondsPerMillisecond;
// A delay below 2 cs would be played as 10 cs by browsers.
constexpr std::uint64_t kMinDelayCs = 2;
constexpr std::uint64_t kMaxDelayCs = 0xFFFF;
// Encoded bytes are written to the file once this many have gathered.
constexpr std::size_t kWriteBlock = 64 * 1024;
// A changed rectangle of at least this share of the screen is stored as the whole screen.
constexpr double kWholeScreenShare = 0.9;

bool put_loop_forever(GifFileType* gif) {
  static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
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

// A row of pixels 0x00RRGGBB, and one of colour numbers in a palette, as the search for
// changes reads them.
struct RgbRow {
  const std::uint32_t* pixels;
  std::uint32_t operator[](int x) const { return pixels[x]; }
  bool equals(const std::uint32_t* shown, int width) const {
    return std::memcmp(pixels, shown, static_cast<std::size_t>(width) * sizeof *shown) == 0;
  }
};

struct NumberedRow {
  const std::uint8_t* numbers;
  const std::uint32_t* palette;
  std::uint32_t operator[](int x) const { return palette[numbers[x]]; }
  bool equals(const std::uint32_t* shown, int width) const {
    for (int x = 0; x < width; ++x)
      if (palette[numbers[x]] != shown[x]) return false;
    return true;
  }
};

// A row of colour numbers, each the first index of its colour, against numbers in the
// same palette.
struct NumberRow {
  const std::uint8_t* numbers;
  std::uint8_t operator[](int x) const { return numbers[x]; }
  bool equals(const std::uint8_t* shown, int width) const {
    return std::memcmp(numbers, shown, static_cast<std::size_t>(width)) == 0;
  }
};

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The smallest box that holds every pixel of the rows (`row_at(y)`) that differs from
// `shown`, width x height pixels; rows that `hint` leaves unmarked, and columns outside its
// band, are taken to be the same.
template <typename RowAt, typename Shown>
Box find_changes(RowAt row_at, const Shown* shown, int width, int height,
                 const host::ChangedArea* hint) {
  // A row the hint leaves unmarked is the same as shown: it is neither compared nor searched;
  // nor are the columns outside the hint's band.
  const std::uint8_t* changed_rows = hint != nullptr ? hint->rows : nullptr;
  const int first_column = hint != nullptr ? hint->first_column : 0;
  const int last_column = hint != nullptr ? hint->end_column - 1 : width - 1;
  auto shown_row = [&](int y) { return shown + static_cast<std::size_t>(y) * width; };
  auto row_differs = [&](int y) {
    if (changed_rows != nullptr && !changed_rows[y]) return false;
    return !row_at(y).equals(shown_row(y), width);
  };
  int top = 0;
  while (top < height && !row_differs(top)) ++top;
  if (top == height) return {};
  int bottom = height - 1;
  while (!row_differs(bottom)) --bottom;
  // Each row is searched from either end only as far as the columns found so far.
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    if (changed_rows != nullptr && !changed_rows[y]) continue;
    const auto a = row_at(y);
    const Shown* b = shown_row(y);
    int x = first_column;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = last_column;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

// Numbers `count` colour numbers in `palette` as number_pixels numbers their colours:
// in the order the colours first appear, continuing `numbering`, through `number_of`
// (-1 for an index not looked up yet). Runs of one index go eight at a time.
void number_indices(const std::uint8_t* indices, int count, const std::uint32_t* palette,
                    std::array<int, 256>& number_of, host::ColourNumbering& numbering,
                    std::uint8_t* numbers) {
  auto number_of_index = [&](std::uint8_t index) {
    int& number = number_of[index];
    // At most 256 indices: never more colours than a table holds.
    if (number < 0) number = numbering.number(palette[index] & 0xFFFFFF);
    return static_cast<std::uint8_t>(number);
  };
  if (count <= 0) return;
  std::uint8_t last = indices[0];
  std::uint8_t last_number = number_of_index(last);
  int x = 0;
  while (x < count) {
    if (x + 8 <= count) {
      std::uint64_t eight;
      std::memcpy(&eight, indices + x, sizeof eight);
      if (eight == last * 0x0101010101010101u) {
        std::memset(numbers + x, last_number, 8);
        x += 8;
        continue;
      }
    }
    for (const int end = std::min(x + 8, count); x < end; ++x) {
      if (indices[x] != last) {
        last = indices[x];
        last_number = number_of_index(last);
      }
      numbers[x] = last_number;
    }
  }
}

// Bits of a colour table that holds `colours` entries: a power of two, at least 2.
int table_bits(int colours) {
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  return bits;
}

}  // namespace

GifWriter::GifWriter(std::unique_ptr<AtomicFile> file, ExportScale scale)
    : file_(std::move(file)),
      width_(scale.width()),
      height_(scale.height()),
      shown_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      shown_numbers_(shown_.size()),
      reduced_(shown_.size()),
      picture_(scale) {}

std::unique_ptr<GifWriter> GifWriter::create(const std::string& path, std::string& error,
                                             ExportScale scale) {
  std::unique_ptr<AtomicFile> file = AtomicFile::create(path, error);
  if (!file) return nullptr;
  std::unique_ptr<GifWriter> writer(new GifWriter(std::move(file), scale));
  int code = 0;
  writer->gif_ = EGifOpen(writer.get(), &GifWriter::output, &code);
  if (writer->gif_ == nullptr) {
    error = "cannot write " + path + ": " + GifErrorString(code);
    return nullptr;
  }
  // The screen: the pictures' size, 8 bits of colour resolution, no colour table of its
  // own (each image has one), background 0; browsers loop the animation.
  EGifSetGifVersion(writer->gif_, true);
  if (EGifPutScreenDesc(writer->gif_, writer->width_, writer->height_, 8, 0, nullptr) != GIF_OK ||
      !put_loop_forever(writer->gif_)) {
    error = "cannot write " + path + ": " + GifErrorString(writer->gif_->Error);
    return nullptr;
  }
  return writer;
}

GifWriter::~GifWriter() {
  // Not finished: the temporary file goes with the writer.
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

int GifWriter::output(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* writer = static_cast<GifWriter*>(gif->UserData);
  if (!writer->ok_ || size < 0) return 0;
  writer->buffer_.insert(writer->buffer_.end(), bytes, bytes + size);
  if (writer->buffer_.size() >= kWriteBlock && !writer->flush()) return 0;
  return size;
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

bool GifWriter::add_frame(std::uint64_t frame, pc::Picoseconds start_ps, const pc::Picture& picture,
                          std::string& error) {
  if (gif_ != nullptr && ok_ && keeps(frame)) {
    rows_follow_frames_ = false;
    if (width_ == pc::Picture::kWidth && height_ == pc::Picture::kRows) {
      add_rows(frame, start_ps, {picture.pixels.data(), 2 * pc::Picture::kWidth},
               nullptr);  // each row's first scan
    } else {
      picture_.take(picture);
      add_rows(frame, start_ps, {picture_.pixels(), width_}, nullptr);
    }
  }
  if (!ok_) error = error_;
  return ok_;
}

bool GifWriter::add_frame(std::uint64_t frame, pc::Picoseconds start_ps,
                          const pc::ScannedFrame& scanned, std::string& error) {
  if (gif_ != nullptr && ok_ && keeps(frame)) {
    picture_.take(scanned);
    // The rows that changed since the last kept frame, if that came as a scanned frame too.
    const ChangedArea changed = picture_.changed();
    const bool follows = rows_follow_frames_ && changed.rows != nullptr;
    rows_follow_frames_ = true;
    const Rows rows = picture_.numbered()
                          ? Rows{nullptr, width_, picture_.numbers(), &picture_.palette()}
                          : Rows{picture_.pixels(), width_};
    add_rows(frame, start_ps, rows, follows ? &changed : nullptr);
  }
  if (!ok_) error = error_;
  return ok_;
}

void GifWriter::add_rows(std::uint64_t frame, pc::Picoseconds start_ps, Rows rows,
                         const ChangedArea* changed_since) {
  if (!have_first_) {
    have_first_ = true;
    first_frame_ = frame;
    first_start_ps_ = start_ps;
  }
  const Rectangle changed = prepare(rows, changed_since);
  if (have_held_) {
    // The held image's frame is shown until this one starts.
    held_cs_ += delay_between(held_last_start_ps_, start_ps);
    held_last_start_ps_ = start_ps;
    if (changed.width == 0) return;  // the same picture: the held image stays longer
    write_held(held_cs_);
  }
  hold(changed);
  show(rows, changed);
  have_held_ = true;
  held_cs_ = 0;
  held_last_start_ps_ = start_ps;
}

GifWriter::Rectangle GifWriter::prepare(Rows& rows, const ChangedArea* changed_since) {
  if (have_held_ && rows.numbers != nullptr && !shown_numbered_) try_numbering_shown(rows);
  if (!in_shown_palette(rows)) show_as_rgb();
  if (have_held_ && shown_exact_) {
    // The picture's colours are among those shown and those of what it
    // changes: if these are at most 256, the picture keeps its colours.
    // What is shown is then the last kept picture, so the rows' hint holds.
    Rectangle changed = changed_rectangle(rows, changed_since);
    if (changed.width == 0) return changed;
    changed = stored_rectangle(changed);
    number_rectangle(rows, changed);
    if (known_colours_.add_all(numbering_.keys())) return changed;
  }
  // Counted: a picture of more than 256 colours is shown reduced.
  numbers_.resize(shown_.size());
  known_colours_.clear();
  shown_exact_ = true;
  if (rows.numbers != nullptr) know_colours(rows);
  for (int y = 0; rows.numbers == nullptr && y < height_ && shown_exact_; ++y)
    shown_exact_ = number_pixels(rows.row(y), width_, known_colours_,
                                 &numbers_[static_cast<std::size_t>(y) * width_]);
  if (!shown_exact_) {
    for (int y = 0; y < height_; ++y)
      std::transform(rows.row(y), rows.row(y) + width_,
                     &reduced_[static_cast<std::size_t>(y) * width_], reduced_colour);
    rows = {reduced_.data(), width_};
  }
  Rectangle changed = have_held_ ? changed_rectangle(rows, nullptr) : screen();
  if (changed.width == 0) return changed;
  changed = stored_rectangle(changed);
  number_rectangle(rows, changed);
  return changed;
}

GifWriter::Rectangle GifWriter::changed_rectangle(const Rows& rows, const ChangedArea* hint) const {
  Box box;
  if (in_shown_palette(rows)) {
    box = find_changes([&](int y) { return NumberRow{rows.numbers_row(y)}; }, shown_numbers_.data(),
                       width_, height_, hint);
  } else if (rows.numbers != nullptr) {
    box = find_changes(
        [&](int y) {
          return NumberedRow{rows.numbers_row(y), rows.palette->data()};
        },
        shown_.data(), width_, height_, hint);
  } else {
    box = find_changes([&](int y) { return RgbRow{rows.row(y)}; }, shown_.data(), width_, height_,
                       hint);
  }
  return {box.x, box.y, box.width, box.height};
}

GifWriter::Rectangle GifWriter::stored_rectangle(const Rectangle& changed) const {
  // A change over nearly all of the screen is stored whole: it costs hardly
  // more, and the image stands on its own.
  if (changed.width * changed.height >= kWholeScreenShare * width_ * height_) return screen();
  return changed;
}

void GifWriter::number_rectangle(const Rows& rows, const Rectangle& r) {
  numbers_.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  numbering_.clear();
  // At most 256 colours: the rows hold those of a picture of at most 256, or
  // the reduced ones.
  if (rows.numbers != nullptr) {
    std::array<int, 256> number_of;
    number_of.fill(-1);
    for (int y = 0; y < r.height; ++y)
      number_indices(rows.numbers_row(r.y + y) + r.x, r.width, rows.palette->data(), number_of,
                     numbering_, &numbers_[static_cast<std::size_t>(y) * r.width]);
    return;
  }
  for (int y = 0; y < r.height; ++y)
    number_pixels(rows.row(r.y + y) + r.x, r.width, numbering_,
                  &numbers_[static_cast<std::size_t>(y) * r.width]);
}

void GifWriter::know_colours(const Rows& rows) {
  std::array<bool, 256> used{};
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = rows.numbers_row(y);
    for (int x = 0; x < width_; ++x) used[row[x]] = true;
  }
  // At most 256 indices: they always fit.
  for (int i = 0; i < 256; ++i)
    if (used[static_cast<std::size_t>(i)])
      known_colours_.number((*rows.palette)[static_cast<std::size_t>(i)] & 0xFFFFFF);
}

bool GifWriter::in_shown_palette(const Rows& rows) const {
  return shown_numbered_ && rows.numbers != nullptr && *rows.palette == shown_palette_;
}

void GifWriter::show_as_rgb() {
  if (!shown_numbered_) return;
  std::transform(shown_numbers_.begin(), shown_numbers_.end(), shown_.begin(),
                 [this](std::uint8_t n) { return shown_palette_[n]; });
  shown_numbered_ = false;
}

void GifWriter::try_numbering_shown(const Rows& rows) {
  const pc::RgbPalette& palette = *rows.palette;
  if (numbering_failed_ && palette == failed_palette_) return;
  // Each colour numbered by the first index that holds it, as the rows are.
  ColourNumbering colours;
  const std::array<std::uint8_t, 256> first_index = number_palette(palette.data(), colours);
  std::uint32_t last = shown_[0] + 1;
  std::uint8_t last_number = 0;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i] != last) {
      const int colour = colours.find(shown_[i] & 0xFFFFFF);
      if (colour < 0 || palette[first_index[static_cast<std::size_t>(colour)]] != shown_[i]) {
        numbering_failed_ = true;
        failed_palette_ = palette;
        return;
      }
      last = shown_[i];
      last_number = first_index[static_cast<std::size_t>(colour)];
    }
    shown_numbers_[i] = last_number;
  }
  shown_palette_ = palette;
  shown_numbered_ = true;
  numbering_failed_ = false;
}

// What a reader shows once rectangle r of the rows is drawn.
void GifWriter::show(const Rows& rows, const Rectangle& r) {
  const bool whole = r.x == 0 && r.y == 0 && r.width == width_ && r.height == height_;
  if (in_shown_palette(rows) || (rows.numbers != nullptr && whole)) {
    for (int y = r.y; y < r.y + r.height; ++y)
      std::copy_n(rows.numbers_row(y) + r.x, r.width,
                  &shown_numbers_[static_cast<std::size_t>(y) * width_ + r.x]);
    shown_palette_ = *rows.palette;
    shown_numbered_ = true;
    numbering_failed_ = false;
    return;
  }
  show_as_rgb();
  for (int y = r.y; y < r.y + r.height; ++y) {
    std::uint32_t* shown = &shown_[static_cast<std::size_t>(y) * width_ + r.x];
    if (rows.numbers != nullptr) {
      const std::uint8_t* numbers = rows.numbers_row(y) + r.x;
      for (int x = 0; x < r.width; ++x) shown[x] = (*rows.palette)[numbers[x]];
    } else {
      std::copy_n(rows.row(y) + r.x, r.width, shown);
    }
  }
}

void GifWriter::hold(const Rectangle& r) {
  held_rectangle_ = r;
  held_colours_ = numbering_.keys();
  held_numbers_.swap(numbers_);
}

bool GifWriter::put_image(const Rectangle& r, const std::vector<std::uint32_t>& colours,
                          const std::uint8_t* numbers) {
  const int entries = 1 << table_bits(static_cast<int>(colours.size()));
  ColorMapObject* map = GifMakeMapObject(entries, nullptr);
  if (map == nullptr) return false;
  for (int i = 0; i < entries; ++i) {
    std::uint32_t c =
        i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : 0;
    map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                      static_cast<GifByteType>(c)};
  }
  // The image has a colour table of its own; giflib copies it.
  bool written = EGifPutImageDesc(gif_, r.x, r.y, r.width, r.height, false, map) == GIF_OK;
  GifFreeMapObject(map);
  for (int y = 0; written && y < r.height; ++y)
    written = EGifPutLine(
                  gif_, const_cast<GifPixelType*>(numbers + static_cast<std::size_t>(y) * r.width),
                  r.width) == GIF_OK;
  return written;
}

void GifWriter::write_held(std::uint64_t delay_cs) {
  if (!ok_) return;
  // The held image, then, for a delay longer than a graphic control block
  // holds, images of one pixel drawn as it is.
  Rectangle r = held_rectangle_;
  const std::vector<std::uint32_t>* colours = &held_colours_;
  const std::uint8_t* numbers = held_numbers_.data();
  const std::vector<std::uint32_t> corner{shown_colour(0) & 0xFFFFFF};
  const std::uint8_t corner_number = 0;
  while (true) {
    const std::uint64_t delay = std::min(delay_cs, kMaxDelayCs);
    // The image stays when the next one is drawn over it; no transparent
    // colour: an image sets every pixel it covers.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
        !put_image(r, *colours, numbers)) {
      fail("cannot write " + file_->destination() + ": " + GifErrorString(gif_->Error));
      return;
    }
    if (!ok_) return;
    ++frames_written_;
    delay_cs -= delay;
    if (delay_cs == 0) break;
    r = {0, 0, 1, 1};
    colours = &corner;
    numbers = &corner_number;
  }
}

bool GifWriter::finish(pc::Picoseconds end_ps, std::string& error) {
  if (gif_ == nullptr) {
    if (!ok_) error = error_;
    return ok_;
  }
  if (have_held_) {
    held_cs_ += delay_between(held_last_start_ps_, std::max(end_ps, held_last_start_ps_));
    write_held(held_cs_);
    have_held_ = false;
  }
  int code = 0;
  if (EGifCloseFile(gif_, &code) != GIF_OK)
    fail("cannot write " + file_->destination() + ": " + GifErrorString(code));
  gif_ = nullptr;
  std::string reason;
  if (ok_ && flush() && !file_->commit(reason)) fail(reason);
  if (!ok_) {
    file_->abandon();
    error = error_;
  }
  return ok_;
}

}  // namespace host
