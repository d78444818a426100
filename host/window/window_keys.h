// The keys the window keeps for itself instead of passing them to the
// emulated PC, DOSBox's where it has one: Alt+Enter fullscreen, Ctrl+F5 a
// screenshot, Ctrl+Alt+F5 a recording, Pause (and Alt+Pause) the pause; F1
// the help, F2 the values saved; Shift+Right and Shift+Left ten steps; Ctrl+Z
// undo, Ctrl+Y and Ctrl+Shift+Z redo (host/aids/edit_history.h); H the
// column hidden or shown; while
// paused '.' or F11 one frame, and every other key (ten steps too) is held
// back. An X server switches consoles on Ctrl+Alt+F5 and passes it to no
// window (unless its keyboard map has "srvrkeys:none"), so Ctrl+Shift+F5
// records too. The web page keeps Alt+Enter and Ctrl+F5 by the same decision.
#pragma once

#include "platform/keyboard.h"

namespace host {

enum class WindowCommand {
  kNone,  // the key goes to the emulated PC
  kHeld,  // the key goes nowhere (the PC is paused)
  kFullscreen,
  kScreenshot,
  kRecord,
  kHelp,
  kSaveValues,
  kPause,
  kStep,
  kTenUp,
  kTenDown,
  kUndo,
  kRedo,
  kColumn,  // H: the editor's column hidden, or shown again
};

struct KeyModifiers {
  bool ctrl = false, alt = false, shift = false;
};

// What a key going down (physical position `key`, as a PC key) does.
WindowCommand window_command(pc::PcKey key, KeyModifiers mods, bool paused);

// The keys every front end keeps, paused or not: Alt+Enter (kFullscreen),
// Ctrl+F5 (kScreenshot) and Ctrl+Alt+F5 or Ctrl+Shift+F5 (kRecord); kNone for the rest.
WindowCommand picture_command(pc::PcKey key, KeyModifiers mods);

}  // namespace host
