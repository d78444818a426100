// The editing aids as every front end ties them together: the key feeder's
// presses (host/aids/key_feeder.h), a value typed in (host/aids/value_typing.h)
// and undo and redo (host/aids/edit_history.h). The rules that join them live
// here, so that the window and the page keep them alike: nothing is typed
// while paused or on the closing screen; a value typed becomes the feeder's
// presses; the history sees what the editor shows at each frame, except the
// presses of an undo or redo, which it follows; an undo or redo waits for no
// other change's presses (the history has not seen that change yet) and does
// nothing on the closing screen. The front end still decides which keys are
// its commands (host/window/window_keys.h), and hands a key down here first.
//
//   each frame:  aids.frame_started(keyboard, now, frame, shown.values);
//   a key down:  if (aids.typed(key, ctrl || alt, shown)) ...the key goes nowhere else...
//                show aids.typing_notice() where notices are shown
//   Ctrl+Z:      aids.undo(shown);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/aids/edit_history.h"
#include "host/aids/key_feeder.h"
#include "host/aids/value_typing.h"
#include "host/run/parameters.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace host {

class EditAids {
 public:
  // What the editor showed at the last frame's end, and the front end's pause.
  struct Shown {
    int selected = 0;
    ParameterValues values{};
    bool closing = false;
    bool paused = false;
  };

  // Clicks, the wheel, ten steps and keys typed go straight to the feeder.
  KeyFeeder& feeder() { return feeder_; }

  // A frame starts; `values`: what the editor showed at the end of the one before.
  void frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                     const ParameterValues& values);
  // A key going down, before the front end's commands; `modified`: with Ctrl or Alt held.
  // True when the typing took it: it goes to no command and not to the PC.
  bool typed(pc::PcKey key, bool modified, const Shown& shown);
  // Ctrl+Z and Ctrl+Y: the last change taken back, or done again.
  void undo(const Shown& shown) {
    if (can_replay(shown)) replay(history_.undo(), shown);
  }
  void redo(const Shown& shown) {
    if (can_replay(shown)) replay(history_.redo(), shown);
  }

  // The words shown in the notice's place while a value is typed: "set to 45_ (Enter)";
  // empty while nothing is typed.
  std::string typing_notice() const;

 private:
  static KeyFeeder::EditorState state_of(const Shown& shown) {
    return {shown.selected, shown.values};
  }
  // Not while presses of another change are under way: the history has not seen it yet,
  // and would take its presses for the undo's own. Not on the closing screen either.
  bool can_replay(const Shown& shown) const {
    return (feeder_.idle() || replaying_) && !shown.closing;
  }
  // Sets a number through the arrows, as undo and redo do.
  void replay(const std::optional<EditHistory::Step>& step, const Shown& shown);

  KeyFeeder feeder_;
  ValueTyping typing_;
  EditHistory history_;
  // The feeder's presses are an undo's or a redo's: the history follows them.
  bool replaying_ = false;
};

}  // namespace host
