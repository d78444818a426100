// The window's input: SDL's events, turned into physical keys for the
// emulated keyboard (by the key table, host/keys/pc_keys.h), into the
// window's own commands (host/window/window_keys.h), into arrow presses for
// clicks, wheel steps and ten steps (host/aids/key_feeder.h), and into what
// the window does when it is closed, resized, moved or exposed.
#pragma once

#include <SDL.h>

#include <array>

#include "host/aids/key_feeder.h"
#include "host/window/sdl_presenter.h"
#include "host/window/sdl_window_chrome.h"
#include "host/window/window_keys.h"
#include "host/window/window_outputs.h"
#include "host/window/window_state.h"
#include "platform/machine.h"

namespace host {

class SdlInput {
 public:
  SdlInput(WindowState& state, SdlPresenter& presenter, SdlWindowChrome& chrome,
           WindowOutputs& outputs)
      : state_(state), presenter_(presenter), chrome_(chrome), outputs_(outputs) {}

  // Takes every event that is waiting.
  void pump(pc::Machine& machine);
  // A frame starts: the next planned arrow press goes to the emulated keyboard.
  void frame_started(pc::Machine& machine) {
    feeder_.frame_started(machine.keyboard(), machine.now());
  }
  // The title for what the editor shows and the pause, unless the display is gone.
  void update_title();

 private:
  KeyFeeder::EditorState editor_state() const { return {state_.view.selected, state_.view.values}; }
  // What a key going down does; true when the window kept it.
  bool command(pc::Machine& machine, WindowCommand command);
  void toggle_pause(pc::Machine& machine);
  void key_event(pc::Machine& machine, const SDL_KeyboardEvent& key, bool down);
  void mouse_click(const SDL_MouseButtonEvent& button);
  void mouse_wheel(const SDL_MouseWheelEvent& wheel);
  void window_event(pc::Machine& machine, const SDL_WindowEvent& event);

  WindowState& state_;
  SdlPresenter& presenter_;
  SdlWindowChrome& chrome_;
  WindowOutputs& outputs_;
  KeyFeeder feeder_;
  // Keys whose down event the window kept for itself (its commands, the keys held back
  // while paused): their up stays too.
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
};

}  // namespace host
