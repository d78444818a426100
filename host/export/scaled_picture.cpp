/*
 * Keeps a scaled copy of the latest picture up to date, redoing only what changed where it can. A
 * frame in one palette goes through numbers_, colour_numbers_ and scaled_numbers_; any other
 * frame, or a plain picture, goes through rows_ and scaled_ as RGB. numbered_ tells which way the
 * latest take went and follows_numbered_ whether the one before it was numbered too, which decides
 * if changes alone will do. Unscaled, the accessors hand out the source-size buffers directly.
 */
#include "host/export/scaled_picture.h"

#include <algorithm>

#include "host/export/colour_numbering.h"

namespace host {

ScaledPicture::ScaledPicture(ExportScale scale) : scale_(scale) {
  if (!scale_.scaled()) return;
  scaler_.resize(width(), height());
  const std::size_t size = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
  scaled_.assign(size, 0);
  scaled_numbers_.assign(size, 0);
}

void ScaledPicture::scale_changed() {
  if (!scale_.scaled()) return;
  scaler_.scale_changed(rows_.pixels().data(), rows_.changed_rows(), scaled_.data(),
                        rows_.first_changed_column(), rows_.end_changed_column());
}

// The scaled numbers hold the last numbered take: only its changes since then are scaled,
// when it was the take before this one.
bool ScaledPicture::number_by_colour(bool follows) {
  const pc::RgbPalette& palette = numbers_.palette();
  // The table is kept until the palette changes. Palette entries of the same colour share one
  // index in it: if 3 and 7 are the same colour, pixels of either get the same number.
  if (!have_first_index_ || palette != first_index_palette_) {
    ColourNumbering colours;
    const std::array<std::uint8_t, 256> first_of_number = number_palette(palette.data(), colours);
    for (std::size_t i = 0; i < 256; ++i)
      first_index_[i] =
          first_of_number[static_cast<std::size_t>(colours.find(palette[i] & 0xFFFFFF))];
    indices_are_colours_ = true;
    for (std::size_t i = 0; i < 256; ++i)
      indices_are_colours_ = indices_are_colours_ && first_index_[i] == i;
    first_index_palette_ = palette;
    have_first_index_ = true;
    // Under a new table even a pixel whose index did not change may need another number, so the
    // whole picture is redone. The result returned makes scale_numbers do the same.
    follows = false;
  }
  constexpr int kWidth = pc::Picture::kWidth;
  for (int y = 0; y < pc::Picture::kRows; ++y) {
    if (follows && !numbers_.changed_rows()[y]) continue;
    const FrameRows::Span span = follows ? numbers_.changed_columns(y) : FrameRows::Span{0, kWidth};
    const std::size_t row = static_cast<std::size_t>(y) * kWidth;
    const std::uint8_t* in = &numbers_.indices()[row];
    std::uint8_t* out = &colour_numbers_[row];
    if (indices_are_colours_)
      std::copy(in + span.first, in + span.end, out + span.first);
    else
      for (int x = span.first; x < span.end; ++x) out[x] = first_index_[in[x]];
  }
  return follows;
}

void ScaledPicture::scale_numbers(bool follows) {
  follows = number_by_colour(follows);
  if (!scale_.scaled()) return;
  // Scaling the changes alone relies on scaled_numbers_ still holding the previous take.
  if (follows)
    scaler_.scale_changed(colour_numbers_.data(), numbers_.changed_rows(), scaled_numbers_.data(),
                          numbers_.first_changed_column(), numbers_.end_changed_column());
  else
    scaler_.scale(colour_numbers_.data(), scaled_numbers_.data());
}

void ScaledPicture::take(const pc::ScannedFrame& frame) {
  numbers_.take(frame);
  // Must be read before numbered_ is overwritten below, while it still describes the take before.
  follows_numbered_ = numbered_;
  numbered_ = numbers_.one_palette();
  if (numbered_) {
    scale_numbers(follows_numbered_);
    return;
  }
  // Rows in several palettes or of other widths: the frame as RGB, of whatever colours it has.
  rows_.take(frame.rgb());
  scale_changed();
}

void ScaledPicture::take(const pc::Picture& picture) {
  // The next numbered frame is thereby done in full, as colour_numbers_ missed this picture.
  numbered_ = follows_numbered_ = false;
  rows_.take(picture);
  scale_changed();
}

const std::uint32_t* ScaledPicture::pixels() const {
  return scale_.scaled() ? scaled_.data() : rows_.pixels().data();
}

const std::uint8_t* ScaledPicture::numbers() const {
  return scale_.scaled() ? scaled_numbers_.data() : colour_numbers_.data();
}

ChangedArea ScaledPicture::changed() const {
  // With no numbered take directly before, there is nothing to compare with, and a default area is
  // returned.
  if (!numbered_ || !follows_numbered_) return {};
  if (!scale_.scaled())
    return {numbers_.changed_rows(), numbers_.first_changed_column(),
            numbers_.end_changed_column()};
  // Scaled, the area is in output rows and columns. Its flags belong to the scaler and are
  // overwritten by the next scaling.
  const NearestScaler::ColumnSpan columns = scaler_.written_columns();
  return {scaler_.written().data(), columns.first, columns.end};
}

std::vector<std::uint32_t> scale_picture(const std::uint32_t* pixels, ExportScale scale) {
  // Copied even when unscaled, so the caller owns the result either way.
  if (!scale.scaled())
    return {pixels, pixels + static_cast<std::size_t>(pc::Picture::kWidth) * pc::Picture::kRows};
  NearestScaler scaler;
  scaler.resize(scale.width(), scale.height());
  std::vector<std::uint32_t> out(static_cast<std::size_t>(scale.width()) *
                                 static_cast<std::size_t>(scale.height()));
  scaler.scale(pixels, out.data());
  return out;
}

}  // namespace host
