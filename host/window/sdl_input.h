// The window's input: SDL's events, turned into physical keys for the
// emulated keyboard (by the key table, host/keys/pc_keys.h), into the
// front ends' commands (host/aids/commands.h), into arrow presses for
// clicks, wheel steps, ten steps, typed values, undo and redo (the editing
// aids, host/aids/edit_aids.h), and into what the window does when it is
// closed, resized, moved or exposed.
#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "host/aids/commands.h"
#include "host/aids/edit_aids.h"
#include "host/aids/gallery.h"
#include "host/window/sdl_presenter.h"
#include "host/window/sdl_window_chrome.h"
#include "host/window/window_outputs.h"
#include "host/window/window_state.h"
#include "platform/machine.h"

namespace host {

class SdlInput {
 public:
  // `gallery`: the effects PgDn and PgUp step through, and the surprise draws; `no_presets`:
  // what they say when the gallery is empty; `show_again` shows the frame on the screen anew,
  // as the state now asks.
  SdlInput(WindowState& state, SdlPresenter& presenter, SdlWindowChrome& chrome,
           WindowOutputs& outputs, Gallery gallery, std::string no_presets,
           std::function<void()> show_again)
      : state_(state),
        presenter_(presenter),
        chrome_(chrome),
        outputs_(outputs),
        show_again_(std::move(show_again)),
        gallery_(std::move(gallery)),
        no_presets_(std::move(no_presets)) {}

  // Takes every event that is waiting.
  void pump(pc::Machine& machine);
  // A frame starts: the history takes what the editor shows, and what comes next in the
  // queue of keys goes to the emulated keyboard.
  void frame_started(pc::Machine& machine, std::uint64_t frame);
  // An aid's change is under way or next: the PC runs unpaced and its frames are not shown.
  bool feeding() const { return aids_.feeding(); }
  // Every key queued so far has been taken by the editor, and what it shows has settled.
  bool keys_done() const { return aids_.feeder().idle(); }
  // The title for what the editor shows and the pause, unless the display is gone.
  void update_title();

 private:
  EditAids::Shown shown() const { return {state_.view, state_.paused}; }
  // What the commands' actions ask of the window (host/aids/commands.h).
  class Services;
  // What a key going down does; true when the window kept it.
  bool command(pc::Machine& machine, const KeyOutcome& outcome);
  // A key going down as the typing of a value takes it; true when it took it.
  bool typed(pc::PcKey key, KeyModifiers mods);
  // A key refused by the full queue is said in a notice.
  void tell_refusal();
  void toggle_pause(pc::Machine& machine);
  // The column hidden or shown; nothing when the key ended the typing of a value.
  void toggle_column();
  // A gallery's effect or a surprise: its values to the queue as one change, named in a notice.
  void set_effect(const ParameterValues* values);
  // S: the next speed; nothing when the key ended the typing of a value.
  void cycle_speed();
  void key_event(pc::Machine& machine, const SDL_KeyboardEvent& key, bool down);
  // A key going down (not a repeat): the typing's, a command, or the PC's.
  void key_down(pc::Machine& machine, SDL_Scancode sc, pc::PcKey pc, KeyModifiers mods);
  void mouse_click(const SDL_MouseButtonEvent& button);
  void mouse_wheel(const SDL_MouseWheelEvent& wheel);
  void window_event(const SDL_WindowEvent& event);

  WindowState& state_;
  SdlPresenter& presenter_;
  SdlWindowChrome& chrome_;
  WindowOutputs& outputs_;
  std::function<void()> show_again_;
  EditAids aids_;
  Gallery gallery_;
  std::string no_presets_;
  // Keys whose down event the window kept for itself (its commands, the keys held back
  // while paused): their up stays too.
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
};

}  // namespace host
