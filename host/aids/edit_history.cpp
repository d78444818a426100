/*
 * Compares each frame's values with the last ones seen and moves changes between two stacks, done
 * and undone; open_ tells whether the newest may still grow.
 */
#include "host/aids/edit_history.h"

namespace host {

void EditHistory::observe(const ParameterValues& values, std::uint64_t frame) {
  // The first values are only a baseline, so they make no change to undo.
  if (!shown_) {
    shown_ = values;
    return;
  }
  for (int i = 0; i < kParameterCount; ++i) {
    const std::int16_t before = (*shown_)[static_cast<std::size_t>(i)];
    const std::int16_t after = values[static_cast<std::size_t>(i)];
    if (before == after) continue;
    undone_.clear();
    // Steps 10 to 11 at frame 100 and 11 to 12 at frame 171 join as 10 to 12; at frame 172 the
    // second stands alone.
    if (open_ && !done_.empty() && done_.back().entry == i &&
        frame - last_change_frame_ < kJoinFrames) {
      done_.back().after = after;
      // Back where it started: no change after all.
      if (done_.back().before == after) {
        done_.pop_back();
        open_ = false;
      }
    } else {
      done_.push_back({i, before, after});
      open_ = true;
    }
    last_change_frame_ = frame;
  }
  shown_ = values;
}

void EditHistory::follow(const ParameterValues& values) {
  shown_ = values;
  // Closed, so the next change starts an entry of its own.
  open_ = false;
}

std::optional<EditHistory::Step> EditHistory::undo() {
  if (done_.empty()) return std::nullopt;
  const Change change = done_.back();
  done_.pop_back();
  undone_.push_back(change);
  open_ = false;
  return Step{change.entry, change.before};
}

std::optional<EditHistory::Step> EditHistory::redo() {
  if (undone_.empty()) return std::nullopt;
  const Change change = undone_.back();
  undone_.pop_back();
  done_.push_back(change);
  open_ = false;
  return Step{change.entry, change.after};
}

}  // namespace host
