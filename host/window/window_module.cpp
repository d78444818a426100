// The entry points of morlevan-window.so, the window front end that the
// program loads at run time (host/run/window_loader.h) through the entry of
// host/window/window_entry.h.
#include "host/window/window_entry.h"

extern "C" {

__attribute__((visibility("default"))) host::WindowFrontEnd* morlevan_open_window(
    const host::SdlFrontEnd::Settings& settings, host::RunControl& control, std::string& error) {
  return host::SdlFrontEnd::open(settings, control, error).release();
}

// Allocations that the window's system libraries drop and the program cannot
// free, for the leak checker; both libraries stay loaded to the end, so the
// reports name them:
//  - libdbus: SDL asks for a session bus (input methods, the screensaver);
//    with no bus address set, libdbus tries to start one for the X display,
//    and when that fails it drops the buffer it read the attempt's answer into;
//  - libX11: SDL 2.26 frees the window title's UTF-8 property only when Xlib
//    has converted every character; in the C locale the title's dash is not,
//    and the text that Xlib allocated is dropped (Xlib has no frame pointers,
//    so the report shows no function to name).
__attribute__((visibility("default"))) const char* morlevan_window_leak_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n";
}

}  // extern "C"
