// The editing aids as every front end ties them together: the one queue of
// keys (host/aids/key_feeder.h), a value typed in (host/aids/value_typing.h)
// and undo and redo (host/aids/edit_history.h). The rules that join them live
// here, so that the window and the page keep them alike: nothing is typed
// while paused or on the closing screen; a value typed becomes a change in the
// queue; the history sees what the editor shows at each frame, except the
// presses of an undo or redo, which it follows; an undo or redo waits in the
// queue behind the keys before it, so the history has seen their changes when
// it is taken, and does nothing on the closing screen. The front end still
// looks its keys up in the table of commands (host/aids/commands.h), and hands
// a key down here first; the keys that are not the typing's go to the queue.
//
//   each frame:  aids.frame_started(keyboard, now, frame, shown);
//                while aids.feeding(): run unpaced, show nothing
//   a key down:  if (aids.typed(key, ctrl || alt, shown)) ...the key goes nowhere else...
//                show aids.typing_notice() where notices are shown
//   Ctrl+Z:      aids.undo(shown);
//   any request: if (aids.feeder().take_refusal()) show KeyFeeder::refused_notice()
//   each frame:  if (auto words = aids.take_replay_notice()) show *words
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/aids/edit_history.h"
#include "host/aids/key_feeder.h"
#include "host/aids/value_typing.h"
#include "host/core/editor_view.h"
#include "host/core/parameters.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace host {

class EditAids {
 public:
  // What the editor showed at the last frame's end, and the front end's pause.
  struct Shown : EditorView {
    bool paused = false;
  };

  // Clicks, the wheel, ten steps and a person's keys go to the queue.
  KeyFeeder& feeder() { return feeder_; }
  const KeyFeeder& feeder() const { return feeder_; }
  // An aid's change is under way or next: the PC runs unpaced and its frames are not shown.
  bool feeding() const { return feeder_.feeding(); }

  // A frame starts; `shown`: what the editor showed at the end of the one before.
  void frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                     const Shown& shown);
  // A key going down, before the front end's commands; `modified`: with Ctrl or Alt held.
  // True when the typing took it: it goes to no command and not to the PC.
  bool typed(pc::PcKey key, bool modified, const Shown& shown);
  // Ctrl+Z and Ctrl+Y: the last change taken back, or done again.
  void undo(const Shown& shown) {
    if (!shown.closing) feeder_.replay(KeyFeeder::Replay::kUndo);
  }
  void redo(const Shown& shown) {
    if (!shown.closing) feeder_.replay(KeyFeeder::Replay::kRedo);
  }

  // Every number set to `values` as one change (a preset, a surprise), behind the keys
  // before it; nothing on the closing screen.
  void set_all(const ParameterValues& values, const Shown& shown) {
    if (!shown.closing) feeder_.set_all(values);
  }

  // The words shown in the notice's place while a value is typed: "set to 45_ (Enter)";
  // empty while nothing is typed.
  std::string typing_notice() const;
  // What the last undo or redo taken from the queue did, once: "undo: number of bobs 60 -> 15",
  // "nothing to redo"; none since the last call.
  std::optional<std::string> take_replay_notice() { return std::exchange(replay_notice_, {}); }
  // The words for `changes` taken back (undo) or done again: "redo: x start 1 0 -> 90" for
  // one number, "undo: 13 values" for a change of many.
  static std::string replay_words(KeyFeeder::Replay which,
                                  std::span<const EditHistory::Change> changes);

 private:
  static KeyFeeder::EditorState state_of(const Shown& shown) {
    return {shown.selected, shown.values};
  }
  // The numbers an undo or redo at the head of the queue sets: none on the closing screen.
  std::vector<KeyFeeder::Target> replay_step(KeyFeeder::Replay which, const Shown& shown);

  KeyFeeder feeder_;
  ValueTyping typing_;
  EditHistory history_;
  std::optional<std::string> replay_notice_;
};

}  // namespace host
