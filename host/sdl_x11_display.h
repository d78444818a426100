// The window's X connection, when SDL runs on an X server: whether OpenGL
// there could run on a graphics processor, and what happens when the
// connection breaks (the X server ends, a forwarded display drops).
//
// Apart from the rest of the SDL front end because the X headers name types
// (`Font`, `Window`, `Display`) that clash with the editor's global objects.
#pragma once

#include <string>

struct SDL_Window;

namespace host {

class SdlX11Display {
 public:
  // Takes over the X library's handling of a broken connection for the
  // window's display; nothing when the window is not on X.
  void watch(SDL_Window* window);
  bool on_x() const { return display_ != nullptr; }
  // Judged from the server's extensions alone, without loading a GL driver.
  bool renders_on_hardware() const;
  // True once the X server is gone: Xlib has reported it, or its socket is closed.
  bool lost();

  // Set by the X library's I/O error handler, which runs on this thread
  // inside whichever SDL call met the broken connection.
  static bool loss_flagged();
  static bool loss_reported();
  static void mark_loss_reported();
  // One line on stderr, the first time only.
  static void report_loss();
  // While the window is being destroyed an I/O error must not return into SDL.
  static void set_closing(bool closing);
  static std::string display_name();

 private:
  void* display_ = nullptr;  // the X library's Display
  void* query_extension_ = nullptr;
  void* connection_number_ = nullptr;
};

}  // namespace host
