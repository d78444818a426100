// The window as the desktop sees it: its title, its size and place, its
// fullscreen state and the bounds it is kept within, and what of these is
// kept between runs (window.conf, host/core/window_config.h).
#pragma once

#include <SDL.h>

#include <string>

#include "host/core/parameters.h"
#include "host/core/window_config.h"
#include "host/window/sdl_x11_window.h"
#include "host/window/window_placement.h"

namespace host {

class SdlWindowChrome {
 public:
  // The window, opened where `place` says, and the title it was opened with.
  SdlWindowChrome(SDL_Window* window, const Placement& place, std::string title);

  // The bound from the displays there are now; SDL tells window managers of it, and of
  // the least size.
  PixelSize take_bound();
  // A window made larger than the bound by another client (one that ignores the size the
  // window asks for) is taken back to it: SDL's surface is as large as the window.
  void keep_within_bound();
  // The size and place out of fullscreen, as the settings keep them.
  void note_geometry();
  bool fullscreen() const;
  void toggle_fullscreen();
  // With no window manager to do it, the window is itself made to cover its display in
  // fullscreen and put back out of it, so that it has the size SDL reports.
  void follow_fullscreen();
  // The title for what the editor shows: set only when it changes.
  // `effect`: the gallery's effect the editor shows (empty: none); `speed`: what the title says
  // of the speed (host/core/run_speed.h).
  void update_title(int selected, const ParameterValues& values, bool closing, bool paused,
                    const std::string& effect = {}, const std::string& speed = {});
  // The title again, in every form the desktop reads (once the window is drawn on: SDL may
  // have made its X window anew).
  void show_title() const;
  // Writes the settings to `path` at the end of a run that is to end with `code`; returns
  // the code to end with: 1 if they could not be written.
  int keep(const std::string& path, int code) const;

 private:
  SDL_Window* window_;
  SdlX11Window x11_;
  // The window's size and place when last out of fullscreen.
  WindowConfig windowed_;
  // The largest and the least size the window is made (window_placement.h).
  PixelSize bound_{kUnknownDesktopBound, kUnknownDesktopBound};
  PixelSize least_;
  std::string title_;
  // What the title was made from; it is made again only when one of them changes.
  struct TitleSource {
    int selected = -1;
    ParameterValues values{};
    bool closing = false;
    bool paused = false;
    std::string effect;
    std::string speed;
    bool operator==(const TitleSource&) const = default;
  } title_source_;
};

}  // namespace host
