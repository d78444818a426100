/*
 * Keeps the commands in one constant table and finds entries in it by name or by pressed key. A
 * key is tried against the bindings in table order and the first match decides, subject to whether
 * the PC is paused and whether the key just ended a typed value. The caller gets back the command
 * and its amount, and the action then reaches the front end only through CommandServices.
 */
#include "host/aids/commands.h"

#include <algorithm>

#include "host/keys/pc_keys.h"

namespace host {

namespace {

// Bindings list Ctrl, Alt, Shift and then the amount. A modifier left out is kEither, so Shift+F1
// toggles the help too, and an amount left out is 0.
constexpr Modifier kHeld = Modifier::kHeld, kFree = Modifier::kFree, kEither = Modifier::kEither;

// Built on the first call and constant afterwards, so pointers and spans into it stay good while
// the program runs. The order matters: where two bindings fit one key press, the earlier wins.
const std::vector<Command>& table() {
  static const std::vector<Command> kTable = {
      {.name = "ten",
       .keys = {{keys::kRight, kFree, kFree, kHeld, 10}, {keys::kLeft, kFree, kFree, kHeld, -10}},
       .time = CommandTime::kRunning,
       .help = {"Shift+Left, Right", "change it by 10"},
       .action =
           [](CommandServices& s, int amount) {
             // key_outcome knows nothing of the closing screen and still reports this command
             // there, so the action itself has to do nothing.
             if (!s.editor().closing) s.feed_change(amount);
           }},
      {.name = "undo",
       .keys = {{keys::kZ, kHeld, kFree, kFree}},
       .time = CommandTime::kRunning,
       .help = {"Ctrl+Z", "undo"},
       .action = [](CommandServices& s, int) { s.undo(); }},
      {.name = "redo",
       .keys = {{keys::kY, kHeld, kFree, kFree}, {keys::kZ, kHeld, kFree, kHeld}},
       .time = CommandTime::kRunning,
       .help = {"Ctrl+Y, Ctrl+Shift+Z", "redo"},
       .action = [](CommandServices& s, int) { s.redo(); }},
      {.name = "effect",
       .keys = {{keys::kPageDown, kFree, kFree, kEither, +1},
                {keys::kPageUp, kFree, kFree, kEither, -1}},
       .time = CommandTime::kRunning,
       .help = {"PgDn, PgUp", "next, previous effect"},
       .action =
           [](CommandServices& s, int by) {
             if (!s.editor().closing) s.step_effect(by);
           },
       .choose =
           [](CommandServices& s, std::size_t index) {
             // A choice from the list does not pass through the action above, so it needs its own
             // check.
             if (!s.editor().closing) s.choose_effect(index);
           }},
      {.name = "surprise",
       .keys = {{keys::kR, kFree, kFree, kEither}},
       .time = CommandTime::kRunning,
       .ends_typing_only = true,
       .help = {"R", "surprise me"},
       .button = "Surprise me",
       .action =
           [](CommandServices& s, int) {
             if (!s.editor().closing) s.surprise();
           }},
      {.name = "help",
       .keys = {{keys::kF1}},
       .help = {"F1", "show or hide this"},
       .button = "Help",
       .action = [](CommandServices& s, int) { s.toggle_help(); }},
      {.name = "save-values",
       .keys = {{keys::kF2}},
       .help = {"F2", "save the values"},
       .button = "Save values",
       .action = [](CommandServices& s, int) { s.save_values(); }},
      // The page has no button for it yet: F3 there names the command that makes the loop.
      {.name = "loop-gif",
       .keys = {{keys::kF3}},
       .help = {"F3", "save a loop GIF"},
       .button = "Loop GIF",
       .action = [](CommandServices& s, int) { s.save_loop_gif(); }},
      {.name = "pause",
       .keys = {{keys::kPause}},
       .help = {"Pause, Alt+Pause", "pause, go on"},
       .button = "Pause",
       .action = [](CommandServices& s, int) { s.toggle_pause(); }},
      // The page names only '.': it leaves F11 to the browser's fullscreen.
      {.name = "step",
       .keys = {{keys::kPeriod}, {keys::kF11}},
       .time = CommandTime::kPaused,
       .help = {". or F11", "one frame, paused", "."},
       .button = "One frame",
       .action = [](CommandServices& s, int) { s.step(); }},
      {.name = "screenshot",
       .keys = {{keys::kF5, kHeld, kFree, kFree}},
       .help = {"Ctrl+F5", "screenshot"},
       .button = "Screenshot",
       .action = [](CommandServices& s, int) { s.save_screenshot(); }},
      {.name = "record",
       .keys = {{keys::kF5, kHeld, kHeld, kEither}, {keys::kF5, kHeld, kFree, kHeld}},
       .help = {"Ctrl+Alt/Shift+F5", "record a GIF, stop", {}, "record a WebM video, stop"},
       .button = "Record",
       .action = [](CommandServices& s, int) { s.toggle_recording(); }},
      {.name = "fullscreen",
       .keys = {{keys::kEnter, kEither, kHeld, kEither}},
       .help = {"Alt+Enter", "fullscreen"},
       .button = "Fullscreen",
       .action = [](CommandServices& s, int) { s.toggle_fullscreen(); }},
      // The closing screen has no column to hide.
      {.name = "effect-only",
       .keys = {{keys::kH, kFree, kFree, kEither}},
       .ends_typing_only = true,
       .help = {"H", "hide or show the column"},
       .button = "Effect only",
       .action =
           [](CommandServices& s, int) {
             if (!s.editor().closing) s.toggle_column();
           }},
      // Also while paused, for when it goes on; the closing screen runs no effect to slow.
      {.name = "speed",
       .keys = {{keys::kS, kFree, kFree, kEither}},
       .ends_typing_only = true,
       .help = {"S", "speed 1, 1/2, 1/4"},
       .button = "Slow motion",
       .action =
           [](CommandServices& s, int) {
             if (!s.editor().closing) s.cycle_speed();
           }},
  };
  return kTable;
}

// Unless either will do, both sides must agree: kFree with the modifier up compares false with
// false and passes; with it down, false with true fails.
bool allows(Modifier wanted, bool held) {
  return wanted == Modifier::kEither || (wanted == Modifier::kHeld) == held;
}

}  // namespace

// All three modifiers must fit, which keeps commands on one key apart: Ctrl+Shift+Z fails undo,
// which wants Shift free, and matches redo's second binding.
bool KeyBinding::matches(pc::PcKey pressed, KeyModifiers mods) const {
  return pressed == key && allows(ctrl, mods.ctrl) && allows(alt, mods.alt) &&
         allows(shift, mods.shift);
}

std::span<const Command> commands() {
  return table();
}

// The match is exact, case included. The result points into the constant table, so the caller does
// not own it.
const Command* command_named(std::string_view name) {
  const std::vector<Command>& all = table();
  auto found =
      std::find_if(all.begin(), all.end(), [name](const Command& c) { return c.name == name; });
  return found == all.end() ? nullptr : &*found;
}

KeyOutcome key_outcome(pc::PcKey key, KeyModifiers mods, bool paused, bool ended_typing) {
  const KeyOutcome unbound{paused ? KeyOutcome::Kind::kHeld : KeyOutcome::Kind::kPassed};
  for (const Command& command : table())
    for (const KeyBinding& binding : command.keys) {
      if (!binding.matches(key, mods)) continue;
      // A match at the wrong time ends the search; later bindings are not tried. Ctrl+Z while
      // paused gives kHeld, and '.' while running gives kPassed, so the PC gets it.
      if ((command.time == CommandTime::kRunning && paused) ||
          (command.time == CommandTime::kPaused && !paused))
        return unbound;
      // The answer is kHeld, not kPassed, so an R or H that ended a typing does not reach the PC
      // either.
      if (ended_typing && command.ends_typing_only) return {KeyOutcome::Kind::kHeld};
      return {KeyOutcome::Kind::kCommand, &command, binding.amount};
    }
  return unbound;
}

}  // namespace host
