/*
 * Turns the values seen at each frame into changes on two stacks, one for undo and one for redo.
 * Undo and redo move changes between the stacks and return the values to set; the caller then
 * reports the resulting frames through follow, not observe, so they are not recorded again.
 */
#include "host/aids/edit_history.h"

namespace host {

void EditHistory::observe(const ParameterValues& values, std::uint64_t frame, bool in_one_change) {
  if (!shown_) {
    shown_ = values;
    return;
  }
  if (!in_one_change) many_open_ = false;
  for (int i = 0; i < kParameterCount; ++i) {
    const std::int16_t before = (*shown_)[static_cast<std::size_t>(i)];
    const std::int16_t after = values[static_cast<std::size_t>(i)];
    if (before == after) continue;
    undone_.clear();
    if (in_one_change) {
      record_in_one_change(i, before, after);
    } else if (open_ && !done_.empty() && done_.back().entry == i &&
               frame - last_change_frame_ < kJoinFrames) {
      // Only the end moves: 10 to 11, then 11 to 12 soon after, is kept as 10 to 12.
      done_.back().after = after;
      // Back where it started: no change after all.
      if (done_.back().before == after) {
        // Closing it as well stops the next change from joining an older entry now on top.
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

void EditHistory::record_in_one_change(int entry, std::int16_t before, std::int16_t after) {
  open_ = false;
  if (many_open_) {
    // A number this change set already: its later step.
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      if (it->entry == entry) {
        it->after = after;
        return;
      }
      // The group's first change has no with_previous, so the search never reaches changes made
      // before the group.
      if (!it->with_previous) break;
    }
  }
  done_.push_back({entry, before, after, many_open_});
  many_open_ = true;
}

void EditHistory::follow(const ParameterValues& values) {
  shown_ = values;
  open_ = many_open_ = false;
}

std::vector<EditHistory::Step> EditHistory::undo() {
  std::vector<Step> steps;
  while (!done_.empty()) {
    const Change change = done_.back();
    done_.pop_back();
    undone_.push_back(change);
    steps.push_back({change.entry, change.before});
    if (!change.with_previous) break;
  }
  open_ = many_open_ = false;
  return steps;
}

std::vector<EditHistory::Step> EditHistory::redo() {
  std::vector<Step> steps;
  while (!undone_.empty()) {
    const Change change = undone_.back();
    undone_.pop_back();
    done_.push_back(change);
    steps.push_back({change.entry, change.after});
    // Undo reversed the group, so its first change is now on top and the flag to test is the next
    // one's.
    if (undone_.empty() || !undone_.back().with_previous) break;
  }
  open_ = many_open_ = false;
  return steps;
}

}  // namespace host
