#include "host/window/window_keys.h"

namespace host {

namespace {

constexpr pc::PcKey kEnter = pc::PcKey::kEnter;
constexpr pc::PcKey kF1 = pc::make_key(0x3B);
constexpr pc::PcKey kF2 = pc::make_key(0x3C);
constexpr pc::PcKey kF5 = pc::make_key(0x3F);
constexpr pc::PcKey kF11 = pc::make_key(0x57);
constexpr pc::PcKey kPeriod = pc::make_key(0x34);

WindowCommand always(pc::PcKey key, KeyModifiers mods) {
  if (key == kEnter && mods.alt) return WindowCommand::kFullscreen;
  if (key == kF5 && mods.ctrl)
    return mods.alt || mods.shift ? WindowCommand::kRecord : WindowCommand::kScreenshot;
  if (key == pc::PcKey::kPause) return WindowCommand::kPause;
  if (key == kF1) return WindowCommand::kHelp;
  if (key == kF2) return WindowCommand::kSaveValues;
  if (mods.shift && !mods.ctrl && !mods.alt) {
    if (key == pc::PcKey::kRight) return WindowCommand::kTenUp;
    if (key == pc::PcKey::kLeft) return WindowCommand::kTenDown;
  }
  return WindowCommand::kNone;
}

}  // namespace

WindowCommand window_command(pc::PcKey key, KeyModifiers mods, bool paused) {
  WindowCommand command = always(key, mods);
  if (!paused) return command;
  // Ten steps are ten presses for the PC, held back with the other keys.
  if (command == WindowCommand::kTenUp || command == WindowCommand::kTenDown)
    return WindowCommand::kHeld;
  if (command != WindowCommand::kNone) return command;
  if (key == kPeriod || key == kF11) return WindowCommand::kStep;
  return WindowCommand::kHeld;
}

}  // namespace host
