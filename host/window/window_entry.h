// The window module's one entry point, morlevan-window.so's face to the
// program that loads it (host/run/window_loader.h): it opens the window as
// SdlFrontEnd::open does, the caller owning the result; null with a one-line
// reason in `error`.
#pragma once

#include <string>

#include "host/control/run_control.h"
#include "host/window/sdl_front_end.h"

namespace host {

inline constexpr const char* kWindowEntryName = "morlevan_open_window";
using OpenWindowEntry = WindowFrontEnd* (*)(const SdlFrontEnd::Settings& settings,
                                            RunControl& control, std::string& error);

}  // namespace host
