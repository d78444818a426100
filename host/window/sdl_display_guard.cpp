#include "host/window/sdl_display_guard.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <thread>

namespace host {

namespace {

bool env_says(const char* name, std::initializer_list<std::string_view> words) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (std::string_view word : words)
    if (word == value) return true;
  return false;
}

// OpenGL is forced onto the processor by Mesa's own settings.
bool software_gl_forced() {
  return env_says("LIBGL_ALWAYS_SOFTWARE", {"1", "true", "yes", "y"}) ||
         env_says("GALLIUM_DRIVER", {"llvmpipe", "softpipe", "swr"});
}

}  // namespace

void SdlDisplayGuard::watch(SDL_Window* window) {
  x11_.watch(window);
  if (x11_.on_x()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool SdlDisplayGuard::may_accelerate() const {
  if (software_gl_forced()) return false;
  if (x11_.on_x()) return x11_.renders_on_hardware();
  return true;
}

bool SdlDisplayGuard::usable() {
  return !SdlX11Display::loss_flagged() && !SdlX11Display::window_gone();
}

// After a lost display: one message, and the run ends as a failure at the machine's next
// safe point (not here, inside its events), with the exit sequence.
bool SdlDisplayGuard::end_if_display_lost(pc::Machine& machine) {
  if (!SdlX11Display::loss_flagged()) return false;
  if (!display_loss_taken_) {
    display_loss_taken_ = true;
    SdlX11Display::report_loss();
    machine.set_stop_handler([] { pc::Machine::current().exit_process(1); });
    machine.request_stop();
  }
  return true;
}

// Another client destroyed the window: the run ends as when the user closes it (the
// recording saved, the settings kept), and nothing more is drawn.
bool SdlDisplayGuard::end_if_window_gone(pc::Machine& machine) {
  if (!SdlX11Display::window_gone()) return false;
  if (!window_gone_taken_) {
    window_gone_taken_ = true;
    machine.request_stop();
  }
  return true;
}

// Whether SDL has taken the window's unmap, taking the events the server has sent.
bool SdlDisplayGuard::seen_unmapped(SDL_Window* window) {
  for (int i = 0; i < 10 && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SDL_PumpEvents();
  }
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0;
}

void SdlDisplayGuard::close(SDL_Window* window, const std::function<void()>& destroy_drawing) {
  // Ended or dropped, the display takes no more calls: SDL would wait on it forever.
  SdlX11Display::set_closing(true);
  // True once the X server is gone: Xlib has reported it, or its socket is closed.
  if (x11_.lost()) {
    SdlX11Display::report_loss();
    // A broken display is a failed run, whatever end the run was taking.
    if (pc::Machine::exit_code() == 0) {
      std::fflush(nullptr);
      _exit(1);
    }
    return;
  }
  // SDL hides a window before destroying it and, if the server says it is mapped, waits for
  // it to be unmapped. Of a window that no longer exists the server says nothing (SDL then
  // reads an unset answer), and no unmap would come: the window is destroyed only once SDL
  // has taken the unmap that came with its end, else left to the server.
  if (SdlX11Display::window_gone() && !seen_unmapped(window)) return;
  destroy_drawing();
  if (window) SDL_DestroyWindow(window);
  x11_.sync();
  SDL_Quit();
  SdlX11Display::set_closing(false);
}

}  // namespace host
