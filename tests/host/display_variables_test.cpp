// Where the window is to open, from the environment: the SDL drivers tried and
// the message when none opens, which names the variable that was missing or
// the display that failed.
#include "host/window/display_variables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::DisplayVariables;

// One row of the table: an environment and the two results expected from it, with `what` only
// labelling a failed check.
struct FailureCase {
  const char* what;
  // Filled by position: DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER; std::nullopt is an unset
  // variable, distinct from an empty one.
  DisplayVariables variables;
  const char* drivers;  // tried, or nullptr for SDL's own choice
  const char* message;
};

TEST(DisplayVariables, TheDriversTriedAndTheMessageNameWhatWasMissingOrFailed) {
  // An empty WAYLAND_DISPLAY counts as none, so {":7", ""} still expects x11,kmsdrm. A set
  // SDL_VIDEODRIVER outranks DISPLAY, which its message then leaves out. The control byte 1Bh must
  // come out as the four characters \x1B.
  const FailureCase cases[] = {
      {"nothing set",
       {},
       "x11,kmsdrm",
       "cannot open a window: DISPLAY is not set, and the console's display (kmsdrm) is not "
       "available either"},
      {"an empty DISPLAY",
       {"", std::nullopt, std::nullopt},
       "x11,kmsdrm",
       "cannot open a window: DISPLAY is empty, and the console's display (kmsdrm) is not "
       "available either"},
      {"an X display that cannot be opened",
       {":7", "", std::nullopt},
       "x11,kmsdrm",
       "cannot open a window: the X display ':7' (DISPLAY) cannot be opened, and the console's "
       "display (kmsdrm) is not available either"},
      {"a DISPLAY with a control character",
       {":7\x1b[2J", std::nullopt, std::nullopt},
       "x11,kmsdrm",
       "cannot open a window: the X display ':7\\x1B[2J' (DISPLAY) cannot be opened, and the "
       "console's display (kmsdrm) is not available either"},
      {"a Wayland display",
       {std::nullopt, "wayland-1", std::nullopt},
       nullptr,
       "cannot open a window on the Wayland display 'wayland-1' (WAYLAND_DISPLAY): SDL says"},
      {"Wayland and X",
       {":0", "wayland-1", std::nullopt},
       nullptr,
       "cannot open a window on the Wayland display 'wayland-1' (WAYLAND_DISPLAY) nor on the X "
       "display ':0' (DISPLAY): SDL says"},
      {"a driver of the user's",
       {":0", std::nullopt, "x11"},
       nullptr,
       "cannot open a window with SDL_VIDEODRIVER 'x11': SDL says"},
  };
  for (const FailureCase& c : cases) {
    const std::optional<std::string> drivers = host::video_drivers_to_try(c.variables);
    // Both sides turn "no list" into the same words, so a null `drivers` is never compared as a
    // string.
    EXPECT_EQ(drivers.value_or("SDL's choice"), c.drivers ? c.drivers : "SDL's choice") << c.what;
    // SDL's own error text ends the message only in the rows where `drivers` is nullptr; the
    // x11,kmsdrm rows expect it dropped.
    EXPECT_EQ(host::window_start_failure(c.variables, "SDL says"), c.message) << c.what;
  }
}

}  // namespace
