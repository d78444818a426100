// Mouse clicks, wheel steps and the larger steps of Shift+Right/Left become
// the arrow keys the editor already reads, pressed on the emulated keyboard
// one a frame: down at the start of a frame, up at the start of the next. So
// the editor's own rules hold as for keys typed by hand: its limits, one
// action a frame, the rebuild 72 frames after the last change.
//
// To plan a selection or skip presses at a limit, the feeder follows what its
// presses will do from the editor's state when it last was idle; presses that
// would change nothing (a value at its limit) are not sent.
//
// Keys typed on the host (a front end that gets them in bursts, as the web
// page does between two of the browser's animation frames) go through the
// feeder too, in the order they came, no faster than the keyboard's buffer
// takes them: a change is passed on only while the buffer has room for the
// longest a key sends, so a burst of taps waits here instead of overrunning
// the 16 bytes the keyboard holds until the program reads them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "host/run/parameters.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace host {

class KeyFeeder {
 public:
  struct EditorState {
    int selected = 0;
    ParameterValues values{};
  };

  // Frames after the last release before the editor's state is taken as it
  // shows it again: the editor reads a key within the frame it arrives in.
  static constexpr int kSettleFrames = 3;
  // Presses waiting at most: a spun wheel does not queue minutes of them.
  static constexpr std::size_t kMaxQueued = 720;

  // Selects entry `entry` (0 to 12) by the shorter way round the column.
  void select(int entry, const EditorState& now);
  // Raises (steps > 0) or lowers the selected value by |steps|.
  void change(int steps, const EditorState& now);
  // Sets the selected value to `value`, as far as its limits let it go.
  void set(int value, const EditorState& now);

  // A key typed on the host went down or up.
  void typed(pc::PcKey key, bool down) { typed_.push_back({down ? kDown : kUp, key}); }
  // Every key typed on the host goes up (the host lost the focus), after the changes before.
  void release_typed() { typed_.push_back({kReleaseAll, {}}); }

  // At the start of a frame: releases the last press and makes the next one,
  // then passes on the typed changes there is room for.
  void frame_started(pc::Keyboard& keyboard, pc::Picoseconds now);
  // Passes on the typed changes that the keyboard's buffer has room for now.
  void pass_typed(pc::Keyboard& keyboard, pc::Picoseconds now);

  bool idle() const { return queue_.empty() && !held_ && frames_since_release_ >= kSettleFrames; }
  std::size_t queued() const { return queue_.size(); }
  std::size_t typed_waiting() const { return typed_.size(); }

  // The most bytes one key change sends: Pause's make sequence, E1 1D 45 E1 9D C5.
  static constexpr std::size_t kMostBytesOfAChange = 6;

 private:
  EditorState& planned(const EditorState& now);
  void press(pc::PcKey key);

  enum Kind { kDown, kUp, kReleaseAll };
  struct Change {
    Kind kind;
    pc::PcKey key;
  };

  std::deque<pc::PcKey> queue_;
  std::deque<Change> typed_;
  std::optional<pc::PcKey> held_;
  int frames_since_release_ = kSettleFrames;
  // What the editor will show once the queued presses are done.
  EditorState planned_;
};

}  // namespace host
