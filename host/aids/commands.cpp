#include "host/aids/commands.h"

#include <algorithm>

#include "host/keys/pc_keys.h"

namespace host {

namespace {

constexpr Modifier kHeld = Modifier::kHeld, kFree = Modifier::kFree, kEither = Modifier::kEither;

const std::vector<Command>& table() {
  static const std::vector<Command> kTable = {
      {"ten",
       {{keys::kRight, kFree, kFree, kHeld, 10}, {keys::kLeft, kFree, kFree, kHeld, -10}},
       CommandTime::kRunning,
       {"Shift+Left, Right", "change it by 10"},
       {},
       [](CommandServices& s, int amount) {
         if (!s.editor().closing) s.feed_change(amount);
       }},
      {"undo",
       {{keys::kZ, kHeld, kFree, kFree}},
       CommandTime::kRunning,
       {"Ctrl+Z", "undo"},
       {},
       [](CommandServices& s, int) { s.undo(); }},
      {"redo",
       {{keys::kY, kHeld, kFree, kFree}, {keys::kZ, kHeld, kFree, kHeld}},
       CommandTime::kRunning,
       {"Ctrl+Y, Ctrl+Shift+Z", "redo"},
       {},
       [](CommandServices& s, int) { s.redo(); }},
      {"help",
       {{keys::kF1}},
       CommandTime::kAlways,
       {"F1", "show or hide this"},
       "Help",
       [](CommandServices& s, int) { s.toggle_help(); }},
      {"save-values",
       {{keys::kF2}},
       CommandTime::kAlways,
       {"F2", "save the values"},
       "Save values",
       [](CommandServices& s, int) { s.save_values(); }},
      {"pause",
       {{keys::kPause}},
       CommandTime::kAlways,
       {"Pause, Alt+Pause", "pause, go on"},
       "Pause",
       [](CommandServices& s, int) { s.toggle_pause(); }},
      // The page names only '.': it leaves F11 to the browser's fullscreen.
      {"step",
       {{keys::kPeriod}, {keys::kF11}},
       CommandTime::kPaused,
       {". or F11", "one frame, paused", "."},
       "One frame",
       [](CommandServices& s, int) { s.step(); }},
      {"screenshot",
       {{keys::kF5, kHeld, kFree, kFree}},
       CommandTime::kAlways,
       {"Ctrl+F5", "screenshot"},
       "Screenshot",
       [](CommandServices& s, int) { s.save_screenshot(); }},
      {"record",
       {{keys::kF5, kHeld, kHeld, kEither}, {keys::kF5, kHeld, kFree, kHeld}},
       CommandTime::kAlways,
       {"Ctrl+Alt/Shift+F5", "record a GIF, stop", {}, "record a WebM video, stop"},
       "Record",
       [](CommandServices& s, int) { s.toggle_recording(); }},
      {"fullscreen",
       {{keys::kEnter, kEither, kHeld, kEither}},
       CommandTime::kAlways,
       {"Alt+Enter", "fullscreen"},
       "Fullscreen",
       [](CommandServices& s, int) { s.toggle_fullscreen(); }},
  };
  return kTable;
}

bool allows(Modifier wanted, bool held) {
  return wanted == Modifier::kEither || (wanted == Modifier::kHeld) == held;
}

}  // namespace

bool KeyBinding::matches(pc::PcKey pressed, KeyModifiers mods) const {
  return pressed == key && allows(ctrl, mods.ctrl) && allows(alt, mods.alt) &&
         allows(shift, mods.shift);
}

std::span<const Command> commands() {
  return table();
}

const Command* command_named(std::string_view name) {
  const std::vector<Command>& all = table();
  auto found =
      std::find_if(all.begin(), all.end(), [name](const Command& c) { return c.name == name; });
  return found == all.end() ? nullptr : &*found;
}

KeyOutcome key_outcome(pc::PcKey key, KeyModifiers mods, bool paused) {
  const KeyOutcome unbound{paused ? KeyOutcome::Kind::kHeld : KeyOutcome::Kind::kPassed};
  for (const Command& command : table())
    for (const KeyBinding& binding : command.keys) {
      if (!binding.matches(key, mods)) continue;
      if ((command.time == CommandTime::kRunning && paused) ||
          (command.time == CommandTime::kPaused && !paused))
        return unbound;
      return {KeyOutcome::Kind::kCommand, &command, binding.amount};
    }
  return unbound;
}

}  // namespace host
