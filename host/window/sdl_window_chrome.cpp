#include "host/window/sdl_window_chrome.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/aids/gallery.h"
#include "host/core/shown_text.h"

namespace host {

SdlWindowChrome::SdlWindowChrome(SDL_Window* window, const Placement& place, std::string title)
    : window_(window), least_{place.min_width, place.min_height}, title_(std::move(title)) {
  windowed_.width = place.width;
  windowed_.height = place.height;
  windowed_.x = place.x;
  windowed_.y = place.y;
  x11_.attach(window_);
  SDL_SetWindowMinimumSize(window_, place.min_width, place.min_height);
}

PixelSize SdlWindowChrome::take_bound() {
  std::vector<DesktopArea> displays;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect d{};
    if (SDL_GetDisplayBounds(i, &d) == 0) displays.push_back({d.x, d.y, d.w, d.h});
  }
  bound_ = window_bound(displays);
  // The maximum never goes below the minimum: with a least width of 640 and a bound of 600, SDL is
  // told 640.
  SDL_SetWindowMaximumSize(window_, std::max(bound_.width, least_.width),
                           std::max(bound_.height, least_.height));
  return bound_;
}

void SdlWindowChrome::keep_within_bound() {
  if (fullscreen()) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= bound_.width && h <= bound_.height) return;
  // Each side is cut on its own: under a bound of 1600 x 1000, a 2000 x 900 window becomes 1600 x
  // 900.
  SDL_SetWindowSize(window_, std::min(w, bound_.width), std::min(h, bound_.height));
}

void SdlWindowChrome::note_geometry() {
  // A fullscreen size noted here would overwrite the windowed one that keep() has to save.
  if (fullscreen()) return;
  int x = 0, y = 0;
  SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
  SDL_GetWindowPosition(window_, &x, &y);
  windowed_.x = x;
  windowed_.y = y;
}

bool SdlWindowChrome::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindowChrome::toggle_fullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  follow_fullscreen();
}

// SDL's fullscreen asks a window manager; with none, the window would keep its size while SDL
// reports the display's, and back out of it SDL would go on reporting the display's. Placed
// here, the window changes size each time, and SDL takes its new size from the server.
void SdlWindowChrome::follow_fullscreen() {
  if (!x11_.on_x() || x11_.managed()) return;
  SDL_Rect display{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
  if (fullscreen()) {
    x11_.place(display.x, display.y, display.w, display.h);
    return;
  }
  // Where the window was, or centred on its display if it has never been out of fullscreen.
  const int x = windowed_.x.value_or(display.x + (display.w - windowed_.width) / 2);
  const int y = windowed_.y.value_or(display.y + (display.h - windowed_.height) / 2);
  x11_.place(x, y, windowed_.width, windowed_.height);
}

void SdlWindowChrome::update_title(int selected, const ParameterValues& values, bool closing,
                                   bool paused, const std::string& effect,
                                   const std::string& speed) {
  TitleSource source{selected, values, closing, paused, effect, speed};
  if (source == title_source_) return;
  title_source_ = std::move(source);
  std::string now =
      title_with_effect(title_for(selected, values.data(), closing, paused), effect) + speed;
  if (now != title_) {
    title_ = now;
    show_title();
  }
}

// SDL's own would put the title's UTF-8 bytes in WM_NAME as Latin-1.
void SdlWindowChrome::show_title() const {
  if (!x11_.set_title(title_)) SDL_SetWindowTitle(window_, title_.c_str());
}

int SdlWindowChrome::keep(const std::string& path, int code) const {
  WindowConfig kept = windowed_;
  kept.fullscreen = fullscreen();
  std::string error;
  if (!write_window_config(path, kept, error)) {
    std::fprintf(stderr,
                 "morlevan: cannot keep the window's settings: %s (--no-config runs without "
                 "them)\n",
                 shown_text(error).c_str());
    return 1;
  }
  return code;
}

}  // namespace host
