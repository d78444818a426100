#include "host/export/frame_rows.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

std::uint64_t eight_bytes(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first of `n` bytes in which a and b differ (they do differ), eight at a time first.
int first_difference(const std::uint8_t* a, const std::uint8_t* b, int n) {
  int x = 0;
  while (x + 8 <= n && eight_bytes(a + x) == eight_bytes(b + x)) x += 8;
  while (a[x] == b[x]) ++x;
  return x;
}

// One past the last byte before `end` in which a and b differ; byte `first` differs.
int end_of_difference(const std::uint8_t* a, const std::uint8_t* b, int first, int end) {
  // With 20 bytes differing at 11 and 13 only, the last eight hold a difference, so single steps
  // go from 20 down to 14; the columns to convert are 11 up to but not including 14.
  int x = end;
  while (x - 8 > first && eight_bytes(a + x - 8) == eight_bytes(b + x - 8)) x -= 8;
  while (a[x - 1] == b[x - 1]) --x;
  return x;
}

}  // namespace

int FrameRows::slot_of(const pc::ScannedFrame::LineView& view) {
  if (view.width == 0) return kNoPalette;
  // Lines name few palettes, mostly one a frame: the last one found is asked first.
  for (std::size_t i = next_sources_.size(); i-- > 0;)
    if (next_sources_[i] == view.colours) return static_cast<int>(i);
  next_sources_.push_back(view.colours);
  if (next_palettes_.size() < next_sources_.size()) next_palettes_.emplace_back();
  // The palette is copied because the next frame is compared with its contents; the pointer only
  // tells palettes apart within one frame.
  next_palettes_[next_sources_.size() - 1] = *view.colours;
  return static_cast<int>(next_sources_.size() - 1);
}

bool FrameRows::same_colours(int old_slot, int new_slot) {
  if (old_slot == kNoPalette || new_slot == kNoPalette) return old_slot == new_slot;
  // Rows in succession mostly ask about the same pair of slots, so the last full comparison is
  // remembered.
  if (old_slot != compared_old_ || new_slot != compared_new_) {
    compared_old_ = old_slot;
    compared_new_ = new_slot;
    compared_same_ = palettes_[static_cast<std::size_t>(old_slot)] ==
                     next_palettes_[static_cast<std::size_t>(new_slot)];
  }
  return compared_same_;
}

void FrameRows::note_change(int y, int x0, int x1) {
  changed_[static_cast<std::size_t>(y)] = 1;
  first_column_ = std::min(first_column_, x0);
  end_column_ = std::max(end_column_, x1);
}

void FrameRows::take(const pc::ScannedFrame& frame) {
  if (makes_rgb_)
    take_rows<true>(frame);
  else
    take_rows<false>(frame);
}

// The window's rows, taken every frame, are made without a look at whether the frame is in one
// palette.
template <bool kMakesRgb>
void FrameRows::take_rows(const pc::ScannedFrame& frame) {
  next_sources_.clear();
  compared_old_ = compared_new_ = kNoPalette;
  first_column_ = kWidth;
  end_column_ = 0;
  bool full_width = true;
  for (int y = 0; y < kRows; ++y) {
    const pc::ScannedFrame::LineView view = frame.line_view(pc::Picture::line_of_row(y));
    const int slot = slot_of(view);
    if constexpr (!kMakesRgb) full_width = full_width && view.width == kWidth;
    next_slots_[static_cast<std::size_t>(y)] = slot;
    changed_[static_cast<std::size_t>(y)] = 0;
    std::uint8_t* kept = &indices_[static_cast<std::size_t>(y) * kWidth];
    const int kept_width = widths_[static_cast<std::size_t>(y)];
    // The columns to convert: none when nothing changed, those between the first and the
    // last changed index when only indices did, the whole row otherwise.
    int x0 = 0, x1 = kWidth;
    if (valid_ && view.width == kept_width &&
        same_colours(slots_[static_cast<std::size_t>(y)], slot)) {
      x1 = view.width;
      if (std::memcmp(kept, view.indices, static_cast<std::size_t>(x1)) == 0) continue;
      x0 = first_difference(kept, view.indices, x1);
      x1 = end_of_difference(kept, view.indices, x0, x1);
    }
    const int shown_end = std::min(x1, view.width);
    if constexpr (kMakesRgb) {
      std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * kWidth];
      for (int x = x0; x < shown_end; ++x) row[x] = (*view.colours)[view.indices[x]];
      if (x1 > shown_end) std::fill(row + std::max(x0, shown_end), row + x1, 0u);
    }
    if (shown_end > x0)
      std::memcpy(kept + x0, view.indices + x0, static_cast<std::size_t>(shown_end - x0));
    if constexpr (kMakesRgb) converted_ += static_cast<std::uint64_t>(std::max(0, shown_end - x0));
    widths_[static_cast<std::size_t>(y)] = view.width;
    note_change(y, x0, x1);
    if constexpr (!kMakesRgb) spans_[static_cast<std::size_t>(y)] = {x0, x1};
  }
  if (end_column_ == 0) first_column_ = 0;
  one_palette_ = !kMakesRgb && full_width && next_sources_.size() == 1;
  std::swap(palettes_, next_palettes_);
  slots_ = next_slots_;
  valid_ = true;
}

void FrameRows::take(const pc::Picture& picture) {
  first_column_ = kWidth;
  end_column_ = 0;
  for (int y = 0; y < kRows; ++y) {
    std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * kWidth];
    const std::uint32_t* shown =
        &picture.pixels[static_cast<std::size_t>(pc::Picture::line_of_row(y)) * kWidth];
    changed_[static_cast<std::size_t>(y)] = 0;
    if (std::memcmp(row, shown, kWidth * sizeof *row) == 0) continue;
    std::memcpy(row, shown, kWidth * sizeof *row);
    note_change(y, 0, kWidth);
  }
  if (end_column_ == 0) first_column_ = 0;
  valid_ = false;
  one_palette_ = false;
}

}  // namespace host
