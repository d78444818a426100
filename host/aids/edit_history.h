// The changes of the editor's numbers during a run, for undo (Ctrl+Z) and
// redo (Ctrl+Y, Ctrl+Shift+Z). The front end tells the history what the
// editor shows at every frame; a number that differs from the frame before
// is a change. Changes of one number less than kJoinFrames apart, with no
// other number changed between, are one change: a held arrow, a typed value
// or ten steps are taken back at once. undo() and redo() give the number to
// set and its value; the front end sets it through the emulated keyboard
// (host/aids/key_feeder.h: select, then set) and, while those presses run,
// calls follow() instead of observe(), so that they are not changes of their
// own. The numbers a preset or a surprise sets (key_feeder.h, set_all) are
// one change, however many: observed with `in_one_change`, they are taken
// back and done again together. A new change after an undo drops what could have been redone.
// Nothing here knows the window or the page; the history lasts as long as its object.
//
//   each frame:  replaying ? history.follow(values) : history.observe(values, frame);
//   Ctrl+Z:      for (auto step : history.undo()) { select(step.entry); set(step.value); }
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "MORLEVAN/MORLEVAN.h"
#include "host/core/parameters.h"

namespace host {

class EditHistory {
 public:
  // The editor's own delay from a change to the rebuild of its path (MORLEVAN.h).
  static constexpr std::uint64_t kJoinFrames = kRebuild_Delay;

  struct Change {
    int entry = 0;
    std::int16_t before = 0, after = 0;
    // Taken back and done again with the change before it: one change of many numbers.
    bool with_previous = false;
  };
  // A number to set, and to what.
  struct Step {
    int entry = 0;
    std::int16_t value = 0;
  };

  // What the editor shows at `frame`; `in_one_change`: its changes, and those of the frames
  // before it observed so, are one change.
  void observe(const ParameterValues& values, std::uint64_t frame, bool in_one_change = false);
  // The same while the presses of an undo or redo run: taken as it is, no change.
  void follow(const ParameterValues& values);

  // Takes back the last change, or redoes the last one taken back: the numbers to set, one
  // for a change of one number; none when there is nothing to take back or do again.
  std::vector<Step> undo();
  std::vector<Step> redo();

  // The changes of each number, in their order; one of many numbers is several in a row.
  const std::vector<Change>& changes() const { return done_; }
  // The changes taken back that redo() can do again, the next last.
  const std::vector<Change>& undone() const { return undone_; }

 private:
  // A number's step within the change of many numbers under way.
  void record_in_one_change(int entry, std::int16_t before, std::int16_t after);

  std::optional<ParameterValues> shown_;
  std::vector<Change> done_, undone_;
  std::uint64_t last_change_frame_ = 0;
  // The last change may take in further steps of its number.
  bool open_ = false;
  // The last change is one of many numbers that takes in further numbers.
  bool many_open_ = false;
};

}  // namespace host
