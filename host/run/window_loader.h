// The window front end is a module of its own, morlevan-window.so (where it is:
// host/run/program_files.h), loaded only when a window is opened: a headless run never loads
// SDL or the display's libraries, and runs where they are not installed.
#pragma once

#include <memory>
#include <string>

#include "host/control/run_control.h"
#include "host/window/sdl_front_end.h"
#include "host/window/window_entry.h"

namespace host {

// Loads the module (once; it stays loaded to the end of the process) and
// opens the window. Null with a one-line reason in `error` when the module is
// missing, cannot be loaded, or the window cannot be opened.
std::unique_ptr<WindowFrontEnd> open_window(const SdlFrontEnd::Settings& settings,
                                            RunControl& control, std::string& error);

// The leak checker's suppressions for the libraries the loaded module brought
// in; empty while none is loaded.
const char* window_leak_suppressions();

}  // namespace host
