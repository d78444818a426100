// One ordered queue for every key a front end hands the emulated keyboard: a
// person's own key downs and ups, and the aids' changes (a click's
// selection, wheel steps, Shift+Right/Left's ten steps, a typed value, undo
// and redo, the page's buttons and touch). Each waits until the keys before
// it have been taken by the editor, so that it acts on the state they left.
//
// An aid's change becomes the arrow keys the editor already reads, planned
// from what the editor shows when the change comes to the head of the queue,
// and pressed one a frame: down at the start of a frame, up at the start of
// the next. So the editor's own rules hold as for keys typed by hand: its
// limits, one action a frame, the rebuild 72 frames after the last change.
// Presses that would change nothing (a value at its limit) are not sent.
// While an aid's change is under way or next (feeding()), a front end runs
// the PC unpaced and shows none of its frames: a typed 360 is 360 frames of
// the PC, and takes milliseconds instead of seconds.
//
// A person's keys are passed on in their order, no faster than the
// keyboard's buffer takes them: a change is passed on only while the buffer
// has room for the longest a key sends, so a burst of taps (the page gets
// them between two of the browser's animation frames) waits here instead of
// overrunning the 16 bytes the keyboard holds until the program reads them.
// The editor takes one key down a frame; an aid's change behind a person's
// keys waits for as many frames as keys went down, and a few more.
//
// The queue holds kMostWaiting keys; a key down or a change past that is
// refused (take_refusal() tells the front end, which shows refused_notice()).
// Key ups and a release of every key are never refused: a key that went
// down always comes up.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/parameters.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace host {

class KeyFeeder {
 public:
  struct EditorState {
    int selected = 0;
    ParameterValues values{};
  };
  // A number to set, and to what: an undo's or a redo's step.
  struct Target {
    int entry = 0;
    int value = 0;
  };
  enum class Replay { kUndo, kRedo };
  // The numbers an undo or redo sets, asked when it comes to the head of the queue; none when
  // there is nothing to take back or do again.
  using Replayer = std::function<std::vector<Target>(Replay)>;

  // Frames after an aid's last release, or a person's last key change, before the editor's
  // state is taken as what it shows: the editor reads a key within the frame it arrives in.
  static constexpr int kSettleFrames = 3;
  // Keys and changes waiting at most.
  static constexpr std::size_t kMostWaiting = 16384;
  // The most bytes one key change sends: Pause's make sequence, E1 1D 45 E1 9D C5.
  static constexpr std::size_t kMostBytesOfAChange = 6;
  // What a front end shows when a key was refused.
  static std::string refused_notice() {
    return "key refused: " + std::to_string(kMostWaiting) +
           " keys are already waiting for the editor";
  }

  // The aids' changes, each planned when it comes to the head of the queue. False when the
  // queue is full and the change was refused.
  // Selects entry `entry` (0 to 12) by the shorter way round the column.
  bool select(int entry) { return add({Kind::kSelect, {}, entry}); }
  // Selects the entry `by` (-1 or +1) above or below the selected one.
  bool move(int by) { return add({Kind::kMove, {}, by}); }
  // Raises (steps > 0) or lowers the selected value by |steps|.
  bool change(int steps) { return add({Kind::kChange, {}, steps}); }
  // Sets the selected value to `value`, as far as its limits let it go.
  bool set(int value) { return add({Kind::kSet, {}, value}); }
  // Sets every number to `values`, as far as their limits let them go: each that differs is
  // selected and set in turn, then the entry selected before is selected again (a preset, a
  // surprise). While its presses run, setting_many() is true.
  bool set_all(const ParameterValues& values);
  // Takes back the last change, or does it again (the Replayer gives the step).
  bool replay(Replay which) {
    return add({which == Replay::kUndo ? Kind::kUndo : Kind::kRedo, {}, 0});
  }

  // A person's key went down or up. A down is refused when the queue is full; an up never.
  bool typed(pc::PcKey key, bool down);
  // Every key a person holds goes up (the host lost the focus), after the changes before.
  void release_typed() { queue_.push_back({Kind::kReleaseAll, {}, 0}); }

  // At the start of a frame, `shown` being what the editor showed at the end of the one
  // before: releases the last press and makes the next one, or passes on what comes next.
  void frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, const EditorState& shown,
                     const Replayer& replayer = {});
  // Passes on a person's key changes at the head of the queue that the keyboard's buffer
  // has room for now.
  void pass_typed(pc::Keyboard& keyboard, pc::Picoseconds now);

  // An aid's change is under way, or next: the front end runs the PC unpaced and shows none
  // of its frames.
  bool feeding() const;
  // The presses under way are an undo's or a redo's (the history follows them).
  bool replaying() const { return replaying_; }
  // The presses under way are a set_all()'s: the history takes what they change for one change.
  bool setting_many() const { return setting_many_; }
  // Nothing waits, nothing is held, and the editor has taken every key.
  bool idle() const { return queue_.empty() && settled(); }
  // Keys and changes waiting in the queue; presses of the change under way, the held one
  // included.
  std::size_t waiting() const { return queue_.size(); }
  std::size_t presses_left() const { return presses_.size() + (held_ ? 1 : 0); }
  // Whether a key or change was refused since the last call.
  bool take_refusal() {
    const bool refused = refused_;
    refused_ = false;
    return refused;
  }

 private:
  enum class Kind : std::uint8_t {
    kDown,
    kUp,
    kReleaseAll,
    kSelect,
    kMove,
    kChange,
    kSet,
    kSetAll,
    kUndo,
    kRedo
  };
  struct Entry {
    Kind kind;
    pc::PcKey key;
    int amount;
  };
  static bool is_typed(const Entry& e) { return e.kind <= Kind::kReleaseAll; }

  bool add(const Entry& entry);
  // Passes on what comes next in the queue as far as it may go now; an aid's change becomes
  // the presses that the next frames make.
  void take_queued(pc::Keyboard& keyboard, pc::Picoseconds now, const EditorState& shown,
                   const Replayer& replayer);
  bool settled() const {
    return presses_.empty() && !held_ && aid_settle_frames_ == 0 && typed_settle_frames_ == 0;
  }
  // The presses of an aid's change from the editor's state `shown`.
  void plan(const Entry& entry, const EditorState& shown, const Replayer& replayer);
  void plan_selection(int from, int to);
  void plan_value(int entry, int from, int to);
  // Each target that differs from `shown` selected and set, in the column's order from the
  // selected entry on, then the selected entry again.
  void plan_targets(const std::vector<Target>& targets, const EditorState& shown);
  void pass(pc::Keyboard& keyboard, pc::Picoseconds now, const Entry& change);

  std::deque<Entry> queue_;
  // The values of the set_all() changes in the queue, in their order.
  std::deque<ParameterValues> wholes_;
  // The presses of the aid's change under way, and the one held down now.
  std::deque<pc::PcKey> presses_;
  std::optional<pc::PcKey> held_;
  // Frames still to wait before the editor has taken the last of an aid's presses, and every
  // key of a person's passed on. A person's keys wait for the first: the history follows
  // an undo's presses until then, and would take a person's change for one of them.
  int aid_settle_frames_ = 0;
  int typed_settle_frames_ = 0;
  bool replaying_ = false;
  bool setting_many_ = false;
  bool refused_ = false;
};

}  // namespace host
