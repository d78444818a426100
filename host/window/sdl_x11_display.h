// The window's X connection, when SDL runs on an X server: whether OpenGL
// there could run on a graphics processor, and what happens when the
// connection breaks (the X server ends, a forwarded display drops), when
// another client destroys the window (xdotool windowclose), or when the
// server refuses a request.
//
// Apart from the rest of the SDL front end because the X headers name types
// (`Font`, `Window`, `Display`) that clash with the editor's global objects.
#pragma once

#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace host {

class SdlX11Display {
 public:
  // Takes over the X library's handling of a broken connection and of the
  // server's errors for the window's display; nothing when the window is not
  // on X. Xlib's own handlers print and call exit() from inside whichever
  // SDL call met the fault.
  void watch(SDL_Window* window);
  // Takes the server's answers to every request so far, so that their errors
  // reach this handler rather than the one SDL puts back as it closes.
  void sync() const;
  bool on_x() const { return display_ != nullptr; }
  // Judged from the server's extensions alone, without loading a GL driver.
  bool renders_on_hardware() const;
  // True once the X server is gone (Xlib has reported it, or its socket is
  // closed) or has refused a request of the window's.
  bool lost();

  // Set by the X library's error handlers, which run on this thread inside
  // whichever SDL call met the broken connection or the refusal.
  static bool loss_flagged();
  static void mark_loss_reported();
  // True once the server has said that the window no longer exists: another
  // client destroyed it. The run then ends as when the user closes it; the X
  // errors that follow from the missing window are expected and dropped.
  static bool window_gone();
  // An X event as SDL passes it on (SDL_SYSWMEVENT): the window's destruction
  // by another client is seen here even when nothing is drawn (while paused).
  static void take_event(const SDL_SysWMmsg& message);
  // One line on stderr, the first time only.
  static void report_loss();
  // While the window is being destroyed an I/O error must not return into SDL.
  static void set_closing(bool closing);
  static std::string display_name();

 private:
  void* display_ = nullptr;  // the X library's Display
  void* query_extension_ = nullptr;
  void* connection_number_ = nullptr;
  void* sync_ = nullptr;
};

}  // namespace host
