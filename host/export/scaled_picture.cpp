#include "host/export/scaled_picture.h"

namespace host {

ScaledPicture::ScaledPicture(ExportScale scale) : scale_(scale) {
  if (!scale_.scaled()) return;
  scaler_.resize(width(), height());
  scaled_.assign(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()), 0);
}

void ScaledPicture::scale_changed() {
  if (!scale_.scaled()) return;
  scaler_.scale_changed(rows_.pixels().data(), rows_.changed_rows(), scaled_.data(),
                        rows_.first_changed_column(), rows_.end_changed_column());
}

void ScaledPicture::take(const pc::ScannedFrame& frame) {
  rows_.take(frame);
  scale_changed();
}

void ScaledPicture::take(const pc::Picture& picture) {
  rows_.take(picture);
  scale_changed();
}

const std::uint32_t* ScaledPicture::pixels() const {
  return scale_.scaled() ? scaled_.data() : rows_.pixels().data();
}

ChangedArea ScaledPicture::changed() const {
  if (!scale_.scaled())
    return {rows_.changed_rows(), rows_.first_changed_column(), rows_.end_changed_column()};
  const NearestScaler::ColumnSpan columns = scaler_.written_columns();
  return {scaler_.written().data(), columns.first, columns.end};
}

std::vector<std::uint32_t> scale_picture(const std::uint32_t* pixels, ExportScale scale) {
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
