// The window's calls on the display, guarded against its loss: an X server
// that goes away (Xlib reports it, or its socket closes) or a window that
// another client destroys. A loss met before or during the window's work
// ends the run at the machine's next safe point, once: a lost display as a
// failure (exit code 1), a window gone as when the user closes it. At the
// end the window is closed only as far as the display still takes calls.
#pragma once

#include <SDL.h>

#include <functional>

#include "host/window/sdl_x11_display.h"
#include "platform/machine.h"

namespace host {

class SdlDisplayGuard {
 public:
  // Takes over the X library's handling of a broken connection and of errors; the window's
  // X events are passed on, for its destruction by another client.
  void watch(SDL_Window* window);
  // Whether to try an accelerated renderer at all. On X the server's extensions tell whether
  // OpenGL could run on a graphics processor; where it could not, no GL driver is loaded
  // (a software one costs more than the whole machine, in time, memory and threads).
  bool may_accelerate() const;
  // Neither the display lost nor the window gone.
  static bool usable();

  // Runs `work` (calls on the display) unless the display is lost or the window gone; a loss
  // met before or during it ends the run.
  template <class Work>
  void on_display(pc::Machine& machine, Work work) {
    if (end_if_display_lost(machine) || end_if_window_gone(machine)) return;
    work();
    if (!end_if_display_lost(machine)) end_if_window_gone(machine);
  }

  // Ends the window: `destroy_drawing` and the window go, and SDL, unless the display takes
  // no more calls. After a lost display a run that was to end with 0 ends here with 1.
  void close(SDL_Window* window, const std::function<void()>& destroy_drawing);

 private:
  bool end_if_display_lost(pc::Machine& machine);
  bool end_if_window_gone(pc::Machine& machine);
  bool seen_unmapped(SDL_Window* window);

  SdlX11Display x11_;
  // The end that a lost display or a window gone asks for is asked for once.
  bool display_loss_taken_ = false;
  bool window_gone_taken_ = false;
};

}  // namespace host
