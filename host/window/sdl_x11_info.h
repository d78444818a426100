// SDL's own view of a window on X: its Display and its Window id, for the parts
// of the front end that ask the X server directly (sdl_x11_display.h,
// sdl_x11_window.h). Includes SDL's X11 headers: for those parts only.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace host {

// Fills `info` with what SDL knows of `window`; false when the window is not on X.
inline bool x11_window_info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace host
