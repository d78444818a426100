/*
 * Reads the environment variables that bear on where a window opens, picks the SDL drivers to try
 * and words the failure. A DisplayVariables carries the values between the functions, so the
 * choice and the message can rest on one reading. Both look at the chosen driver first, then at
 * the Wayland display, and otherwise fall back to X11 and the console.
 */
#include "host/window/display_variables.h"

#include <cstdlib>

#include "host/core/shown_text.h"

namespace host {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool given(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// "DISPLAY is not set", "DISPLAY is empty", "the X display ':9' (DISPLAY) cannot be opened".
std::string x_display_failure(const std::optional<std::string>& display) {
  if (!display) return "DISPLAY is not set";
  if (display->empty()) return "DISPLAY is empty";
  return "the X display '" + quoted_text(*display) + "' (DISPLAY) cannot be opened";
}

}  // namespace

DisplayVariables display_variables() {
  return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("SDL_VIDEODRIVER")};
}

std::optional<std::string> video_drivers_to_try(const DisplayVariables& variables) {
  // An SDL_VIDEODRIVER that is set but empty still counts as chosen, while an empty
  // WAYLAND_DISPLAY counts as absent.
  if (variables.video_driver || given(variables.wayland_display)) return std::nullopt;
  return "x11,kmsdrm";
}

std::string window_start_failure(const DisplayVariables& variables, std::string_view sdl_error) {
  const std::string sdl = ": " + std::string(sdl_error);
  if (variables.video_driver)
    return "cannot open a window with SDL_VIDEODRIVER '" + quoted_text(*variables.video_driver) +
           "'" + sdl;
  if (given(variables.wayland_display))
    return "cannot open a window on the Wayland display '" +
           quoted_text(*variables.wayland_display) + "' (WAYLAND_DISPLAY)" +
           (given(variables.display)
                ? " nor on the X display '" + quoted_text(*variables.display) + "' (DISPLAY)"
                : std::string()) +
           sdl;
  // Reached under the same conditions that make video_drivers_to_try() give its list, so the
  // message accounts for both drivers in it.
  return "cannot open a window: " + x_display_failure(variables.display) +
         ", and the console's display (kmsdrm) is not available either";
}

}  // namespace host
