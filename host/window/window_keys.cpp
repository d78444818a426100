/*
 * Turns a key press, its modifiers and the pause state into one command. window_command() asks
 * always(), which asks picture_command() first, then lays the pause over the answer: keys meant
 * for the PC are held and the single-step keys appear. No state is kept between calls.
 */
#include "host/window/window_keys.h"

#include "host/keys/pc_keys.h"

namespace host {

namespace {

WindowCommand always(pc::PcKey key, KeyModifiers mods) {
  if (WindowCommand command = picture_command(key, mods); command != WindowCommand::kNone)
    return command;
  if (key == keys::kPause) return WindowCommand::kPause;
  if (key == keys::kF1) return WindowCommand::kHelp;
  if (key == keys::kF2) return WindowCommand::kSaveValues;
  if (key == keys::kH && !mods.ctrl && !mods.alt) return WindowCommand::kColumn;
  if (mods.shift && !mods.ctrl && !mods.alt) {
    if (key == keys::kRight) return WindowCommand::kTenUp;
    if (key == keys::kLeft) return WindowCommand::kTenDown;
  }
  // Ctrl+Alt+Z and Ctrl+Shift+Y match nothing here and end as kNone; Shift selects redo for Z
  // alone.
  if (mods.ctrl && !mods.alt) {
    if (key == keys::kZ) return mods.shift ? WindowCommand::kRedo : WindowCommand::kUndo;
    if (key == keys::kY && !mods.shift) return WindowCommand::kRedo;
  }
  return WindowCommand::kNone;
}

}  // namespace

WindowCommand picture_command(pc::PcKey key, KeyModifiers mods) {
  if (key == keys::kEnter && mods.alt) return WindowCommand::kFullscreen;
  if (key == keys::kF5 && mods.ctrl)
    return mods.alt || mods.shift ? WindowCommand::kRecord : WindowCommand::kScreenshot;
  return WindowCommand::kNone;
}

WindowCommand window_command(pc::PcKey key, KeyModifiers mods, bool paused) {
  WindowCommand command = always(key, mods);
  if (!paused) return command;
  // Ten steps, undo and redo are presses for the PC, held back with the other keys.
  if (command == WindowCommand::kTenUp || command == WindowCommand::kTenDown ||
      command == WindowCommand::kUndo || command == WindowCommand::kRedo)
    return WindowCommand::kHeld;
  // Undo and the like must be turned into kHeld before this line, or they would pass through it.
  // While paused, kNone is never returned: an unmatched key ends as kHeld.
  if (command != WindowCommand::kNone) return command;
  if (key == keys::kPeriod || key == keys::kF11) return WindowCommand::kStep;
  return WindowCommand::kHeld;
}

}  // namespace host
