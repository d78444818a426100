#include "host/window/sdl_x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/core/shown_text.h"
#include "host/window/sdl_x11_info.h"

namespace host {

namespace {

using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
using ConnectionNumber = int (*)(Display*);
using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using Sync = int (*)(Display*, Bool);

bool g_display_lost = false;
bool g_display_loss_reported = false;
bool g_closing_window = false;
bool g_window_gone = false;
unsigned long g_window = 0;  // the window's X id

// Xlib's own handler would print its message and call exit() from within the SDL call; the run
// instead ends through its exit sequence, with no further call on the dead display.
extern "C" int on_x_io_error(Display*) {
  g_display_lost = true;
  if (g_closing_window) {
    // SDL would now wait forever for the window to unmap. The values line is out already
    // (it precedes the front end's closing), so the end is immediate.
    SdlX11Display::report_loss();
    std::fflush(nullptr);
    _exit(1);
  }
  return 0;
}

// Returning from here leaves the broken display to the front end, which touches it no more.
extern "C" void on_x_io_error_exit(Display*, void*) {}

// The server refused a request. BadWindow or BadDrawable naming the window means it is gone:
// another client destroyed it, and the run ends as when the user closes it. Any other error
// is a fault in what the window asked of the server: one line, and the display is given up
// as when it is lost (the run ends with code 1, nothing more asked of it). Nothing here may
// call Xlib: it runs inside an Xlib call.
extern "C" int on_x_error(Display*, XErrorEvent* error) {
  if (g_window_gone || g_display_lost) return 0;  // what follows from the end already taken
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == g_window) {
    g_window_gone = true;
    return 0;
  }
  g_display_lost = true;
  g_display_loss_reported = true;
  std::fprintf(stderr,
               "morlevan: the display %s refused a request of the window (X error %d, request "
               "%d.%d, resource 0x%lx), so the window is given up\n",
               SdlX11Display::display_name().c_str(), error->error_code, error->request_code,
               error->minor_code, error->resourceid);
  return 0;
}

// True when the X server has closed the connection on socket `fd`: the socket reads
// end-of-file or fails.
bool x_connection_closed(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  if ((p.revents & POLLIN) == 0) return false;
  char byte = 0;
  ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

// The X functions come from the libX11 that SDL has already loaded, so that the program links
// no X library of its own.
void SdlX11Display::watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_window_info(window, info)) return;
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return;
  Display* display = info.info.x11.display;
  display_ = display;
  query_extension_ = dlsym(library, "XQueryExtension");
  connection_number_ = dlsym(library, "XConnectionNumber");
  sync_ = dlsym(library, "XSync");
  g_window = info.info.x11.window;
  // In place of SDL's, which only passes the error on to Xlib's default after undoing video
  // mode changes (the window makes none: its fullscreen is the desktop's own mode).
  if (auto set_error_handler =
          reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler")))
    set_error_handler(on_x_error);
  auto set_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
  // Only in libX11 1.7 and later. Without it Xlib still calls exit(1) after the handler; the
  // window's closing then skips the dead display all the same.
  auto set_exit_handler =
      reinterpret_cast<SetIoErrorExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
  if (set_handler) set_handler(on_x_io_error);
  if (set_exit_handler) set_exit_handler(display, on_x_io_error_exit, nullptr);
  dlclose(library);  // SDL's own reference keeps it loaded
}

// Mesa reaches a graphics processor only through DRI3 or DRI2, NVIDIA's driver announces
// NV-GLX. Without them (Xvfb, a VNC server, a display forwarded over ssh) OpenGL would be a
// software rasteriser.
bool SdlX11Display::renders_on_hardware() const {
  if (display_ == nullptr || query_extension_ == nullptr) return false;
  auto query = reinterpret_cast<QueryExtension>(query_extension_);
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query(static_cast<Display*>(display_), extension, &opcode, &event, &error)) return true;
  }
  return false;
}

bool SdlX11Display::lost() {
  if (!g_display_lost && display_ && connection_number_) {
    auto number = reinterpret_cast<ConnectionNumber>(connection_number_);
    if (x_connection_closed(number(static_cast<Display*>(display_)))) g_display_lost = true;
  }
  return g_display_lost;
}

void SdlX11Display::sync() const {
  if (display_ && sync_ && !g_display_lost)
    reinterpret_cast<Sync>(sync_)(static_cast<Display*>(display_), False);
}

bool SdlX11Display::window_gone() {
  return g_window_gone;
}

void SdlX11Display::take_event(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11 || g_window == 0) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == g_window) g_window_gone = true;
}

bool SdlX11Display::loss_flagged() {
  return g_display_lost;
}
void SdlX11Display::mark_loss_reported() {
  g_display_loss_reported = true;
}
void SdlX11Display::set_closing(bool closing) {
  g_closing_window = closing;
}

std::string SdlX11Display::display_name() {
  const char* name = std::getenv("DISPLAY");
  return name && *name ? shown_text(name) : "(unnamed)";
}

void SdlX11Display::report_loss() {
  if (g_display_loss_reported) return;
  g_display_loss_reported = true;
  std::fprintf(stderr,
               "morlevan: lost the connection to the display %s (the X server ended or the "
               "display dropped)\n",
               display_name().c_str());
}

}  // namespace host
