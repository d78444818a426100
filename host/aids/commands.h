// The front ends' commands, one table: each entry its keys, the page's button,
// the words of the help, and its action, one function given the front end's
// services. The window (host/window/sdl_input.cpp) and the page
// (host/web/web_front_end.cpp) look a key up here and run what it finds; F1's
// help and the page's key list (host/aids/help_text.h), the page's buttons and
// --help's key section are made from the same entries.
//
// A new command is one entry of the table in commands.cpp and its action
// there. An action asks its front end only through CommandServices; a service
// neither front end has yet is a new function there, which the window
// (SdlInput) and the page (WebFrontEnd) both implement.
//
// The keys are those the window keeps for itself instead of passing them to
// the emulated PC, DOSBox's where it has one: Alt+Enter fullscreen, Ctrl+F5 a
// screenshot, Ctrl+Alt+F5 a recording. An X server switches consoles on
// Ctrl+Alt+F5 and passes it to no window (unless its keyboard map has
// "srvrkeys:none"), so Ctrl+Shift+F5 records too. While paused every key but
// the commands' goes nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/aids/help_text.h"
#include "host/core/editor_view.h"
#include "platform/keyboard.h"

namespace host {

struct KeyModifiers {
  bool ctrl = false, alt = false, shift = false;
  bool operator==(const KeyModifiers&) const = default;
};

// What a key binding asks of a modifier: held, not held, or either.
enum class Modifier : std::uint8_t { kEither, kHeld, kFree };

struct KeyBinding {
  pc::PcKey key;
  Modifier ctrl = Modifier::kEither, alt = Modifier::kEither, shift = Modifier::kEither;
  // What the action is given for this key (the ten steps' +10 and -10).
  int amount = 0;

  bool matches(pc::PcKey pressed, KeyModifiers mods) const;
};

// When a command's keys are the front end's.
enum class CommandTime : std::uint8_t {
  kAlways,
  // Held back with the PC's keys while paused: ten steps, undo and redo are presses for the PC.
  kRunning,
  // Only while paused; else the key is the PC's.
  kPaused,
};

// What an action may ask of the front end that runs it.
class CommandServices {
 public:
  virtual void toggle_fullscreen() = 0;
  // A file in the window's output folder; a download on the page.
  virtual void save_screenshot() = 0;
  virtual void save_values() = 0;
  // One seamless loop of the values shown, once the queued keys are done, as a GIF of the
  // effect alone, made off the editor's process: a file in the window's output folder. The
  // page names the command that makes it.
  virtual void save_loop_gif() = 0;
  // The window records a GIF, the page a WebM video.
  virtual void toggle_recording() = 0;
  virtual void toggle_help() = 0;
  virtual void toggle_pause() = 0;
  // While paused: one more frame.
  virtual void step() = 0;
  // The editing aids: the selected value changed by `steps`, fed as presses through the
  // queue of keys; the last change taken back, or done again.
  virtual void feed_change(int steps) = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
  // The effect alone: the editor's column hidden from the picture shown and from what is
  // saved of it, or shown again.
  virtual void toggle_column() = 0;
  // The gallery (host/aids/gallery.h): the effect `by` (+1, -1) from the last one, the one at
  // `index` of its list, or a surprise; each one change of the 13 values through the queue.
  virtual void step_effect(int by) = 0;
  virtual void choose_effect(std::size_t index) = 0;
  virtual void surprise() = 0;
  // Slow motion: the next speed of x1, x1/2, x1/4 (host/core/run_speed.h), said in a notice
  // and the title.
  virtual void cycle_speed() = 0;
  // What the editor showed at the last frame.
  virtual const EditorView& editor() const = 0;

 protected:
  ~CommandServices() = default;
};

struct Command {
  // The page's name for it: its button's id and what the button asks for.
  std::string_view name;
  std::vector<KeyBinding> keys;
  CommandTime time = CommandTime::kAlways;
  // Its key, when it ended the typing of a value, only ended it: a letter pressed among the
  // digits is a slip, not a wish to hide the column or to draw a surprise.
  bool ends_typing_only = false;
  // The help's line: the keys and what they do, in the window's words and the page's.
  KeyLine help;
  // The page's button (empty: none); it runs the action with the first key's amount.
  std::string_view button = {};
  void (*action)(CommandServices& services, int amount) = nullptr;
  // The page shows a list of buttons, one a gallery's effect named by it, instead of one
  // button; each runs `choose` with the effect's place in the list.
  void (*choose)(CommandServices& services, std::size_t index) = nullptr;

  void run(CommandServices& services, int amount) const { action(services, amount); }
  void run_by_button(CommandServices& services) const { action(services, keys.front().amount); }
};

// Every command, in the order the help lists them.
std::span<const Command> commands();
// The command named `name`; null for none.
const Command* command_named(std::string_view name);

// What a key going down does.
struct KeyOutcome {
  enum class Kind : std::uint8_t {
    kPassed,  // the key goes to the emulated PC
    kHeld,    // the key goes nowhere (the PC is paused, or the key only ended a typing)
    kCommand,
  };
  Kind kind = Kind::kPassed;
  const Command* command = nullptr;
  int amount = 0;
};

// The outcome of a key going down (physical position `key`, as a PC key); `ended_typing`:
// the key ended the typing of a value.
KeyOutcome key_outcome(pc::PcKey key, KeyModifiers mods, bool paused, bool ended_typing = false);

}  // namespace host
