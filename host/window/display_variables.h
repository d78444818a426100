// Where a window can open, as the environment says: DISPLAY (an X server),
// WAYLAND_DISPLAY, and the SDL_VIDEODRIVER a user may choose. Without a
// Wayland display or a chosen driver SDL tries only X11 and the console's
// display (kmsdrm); when no window opens, the message says which of these
// was missing or failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct DisplayVariables {
  // Each as set, or nothing when unset.
  std::optional<std::string> display, wayland_display, video_driver;
};

// This process's.
DisplayVariables display_variables();

// The SDL video drivers to try when the user chose none and there is no
// Wayland display ("x11,kmsdrm"), or nothing: SDL's own choice.
std::optional<std::string> video_drivers_to_try(const DisplayVariables& variables);

// Why SDL's video start failed with `sdl_error`, naming where the window was
// to open: "cannot open a window: DISPLAY is not set, ...".
std::string window_start_failure(const DisplayVariables& variables, std::string_view sdl_error);

}  // namespace host
