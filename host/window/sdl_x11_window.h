// What the window asks of the X server itself, where SDL's X11 driver falls
// short: its title in the forms X clients read (SDL writes the UTF-8 bytes
// into WM_NAME as Latin-1, and without a UTF-8 C library locale gives no
// _NET_WM_NAME at all), whether a window manager runs (SDL's fullscreen only
// asks one, and without one leaves the window as it was while reporting the
// screen's size), and the window's place and size, set directly where no
// window manager would.
//
// The X functions come from the libX11 that SDL has already loaded, as in
// sdl_x11_display.h, apart from which the X headers stay.
#pragma once

#include <string>

struct SDL_Window;

namespace host {

class SdlX11Window {
 public:
  // Nothing is asked of the server when `window` is not on X.
  void attach(SDL_Window* window);
  bool on_x() const { return display_ != nullptr; }

  // _NET_WM_NAME (UTF8_STRING) holds `utf8`, and WM_NAME (STRING) its Latin-1 form
  // (title_text.h); false when not on X.
  bool set_title(const std::string& utf8) const;
  // Whether a window manager holds the screen (ICCCM: it owns the selection WM_S<screen>).
  bool managed() const;
  // Moves and sizes the window, raised above the others: with no window manager, nothing
  // else would.
  void place(int x, int y, int width, int height) const;

 private:
  // The window's X id now (SDL makes a new one when it changes a window to OpenGL).
  unsigned long x_window() const;

  SDL_Window* window_ = nullptr;
  void* display_ = nullptr;  // the X library's Display
  void* intern_atom_ = nullptr;
  void* change_property_ = nullptr;
  void* get_selection_owner_ = nullptr;
  void* default_screen_ = nullptr;
  void* move_resize_ = nullptr;
  void* raise_ = nullptr;
  void* flush_ = nullptr;
  // The X atoms of _NET_WM_NAME, UTF8_STRING and the window manager's selection, WM_S<screen>.
  unsigned long net_wm_name_ = 0, utf8_string_ = 0, window_manager_ = 0;
};

}  // namespace host
