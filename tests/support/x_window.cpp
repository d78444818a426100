/*
 * Acts on another program's window over a connection of its own to the X display: asks it to
 * close, destroys it, reads its size hints or copies its pixels. Xlib is loaded at run time, so
 * only its headers matter to the build, and without them stubs report failure. Each of these
 * helpers opens a connection, looks up the functions it needs and gives up before any request if
 * one is absent; the connection closes on return.
 */
#include "tests/support/x_window.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#define MORLEVAN_HAVE_XLIB 1
#endif

namespace test_support {

#ifdef MORLEVAN_HAVE_XLIB
namespace {

// The X library, loaded for the length of one helper's work, and a connection to a display
// through it; its functions found by name.
class XConnection {
 public:
  // library_ is set before the body runs, as find reads it.
  explicit XConnection(const std::string& display_name)
      : library_(dlopen("libX11.so.6", RTLD_NOW)) {
    auto open = find<Display*(const char*)>("XOpenDisplay");
    close_ = find<int(Display*)>("XCloseDisplay");
    // Opened only when it can also be closed, so a display that is not null implies a usable
    // close_.
    if (open && close_) display_ = open(display_name.c_str());
  }
  ~XConnection() {
    // The display goes first: close_ points into the library that dlclose may unload.
    if (display_ != nullptr) close_(display_);
    if (library_ != nullptr) dlclose(library_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // The display, or null when the library or the display could not be opened.
  Display* display() const { return display_; }
  // The library's function `name` of type `F`, or null.
  template <class F>
  F* find(const char* name) const {
    return library_ == nullptr ? nullptr : reinterpret_cast<F*>(dlsym(library_, name));
  }

 private:
  void* library_;
  int (*close_)(Display*) = nullptr;
  Display* display_ = nullptr;
};

}  // namespace

bool x_library_loadable() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  if (x11 == nullptr) return false;
  dlclose(x11);
  return true;
}

bool close_window(const std::string& display_name, unsigned long window) {
  XConnection x(display_name);
  auto intern = x.find<Atom(Display*, const char*, Bool)>("XInternAtom");
  auto send = x.find<Status(Display*, ::Window, Bool, long, XEvent*)>("XSendEvent");
  auto flush = x.find<int(Display*)>("XFlush");
  if (!x.display() || !intern || !send || !flush) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // False makes the server create the atom if it does not exist yet, so the result is usable
  // either way.
  event.xclient.message_type = intern(x.display(), "WM_PROTOCOLS", False);
  // Format 32 has the data taken as longs, the l member filled below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(intern(x.display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. A nonzero
  // status says the event was sent, not that the window closed.
  const bool sent = send(x.display(), window, False, NoEventMask, &event) != 0;
  // Xlib buffers requests; this pushes the event out to the server.
  flush(x.display());
  return sent;
}

// Works as a reparenting window manager would: the window becomes a child of a new frame, and
// destroying the frame destroys its children with it. True means the requests were made, not that
// their effect was checked.
bool destroy_in_a_frame(const std::string& display_name, unsigned long window) {
  XConnection x(display_name);
  auto root_of = x.find<::Window(Display*)>("XDefaultRootWindow");
  auto create = x.find<::Window(Display*, ::Window, int, int, unsigned, unsigned, unsigned,
                                unsigned long, unsigned long)>("XCreateSimpleWindow");
  auto reparent = x.find<int(Display*, ::Window, ::Window, int, int)>("XReparentWindow");
  auto map = x.find<int(Display*, ::Window)>("XMapWindow");
  auto destroy = x.find<int(Display*, ::Window)>("XDestroyWindow");
  auto sync = x.find<int(Display*, Bool)>("XSync");
  if (!x.display() || !root_of || !create || !reparent || !map || !destroy || !sync) return false;
  const ::Window frame = create(x.display(), root_of(x.display()), 0, 0, 400, 300, 0, 0, 0);
  reparent(x.display(), window, frame, 0, 0);
  map(x.display(), frame);
  // Waits until the server has handled the requests so far, so the pause below starts with the
  // window already in its frame.
  sync(x.display(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  destroy(x.display(), frame);
  sync(x.display(), False);
  return true;
}

std::optional<std::vector<int>> size_limits(const std::string& display_name, unsigned long window) {
  XConnection x(display_name);
  auto hints_of = x.find<Status(Display*, ::Window, XSizeHints*, long*)>("XGetWMNormalHints");
  if (!x.display() || !hints_of) return std::nullopt;
  XSizeHints hints{};
  long supplied = 0;
  // Both flags must be set, as a window may give just one limit and the other fields would then
  // mean nothing.
  if (!hints_of(x.display(), window, &hints, &supplied) || !(hints.flags & PMinSize) ||
      !(hints.flags & PMaxSize))
    return std::nullopt;
  // The order is minimum width and height, then maximum width and height.
  return std::vector<int>{hints.min_width, hints.min_height, hints.max_width, hints.max_height};
}

std::optional<Shot> grab(const std::string& display_name, unsigned long window) {
  XConnection x(display_name);
  auto attributes = x.find<Status(Display*, ::Window, XWindowAttributes*)>("XGetWindowAttributes");
  auto get_image =
      x.find<XImage*(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
          "XGetImage");
  if (!x.display() || !attributes || !get_image) return std::nullopt;
  XWindowAttributes a{};
  if (!attributes(x.display(), window, &a) || a.width <= 0 || a.height <= 0) return std::nullopt;
  // The plane mask of all ones asks for every bit of each pixel.
  XImage* image = get_image(x.display(), window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), ~0UL, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Shot s{a.width, a.height, {}};
  s.pixels.resize(static_cast<std::size_t>(a.width) * a.height);
  // Rows are stored top to bottom without padding. The mask keeps the low 24 bits, so 0xFF123456
  // becomes 0x123456.
  for (int y = 0; y < a.height; ++y)
    for (int column = 0; column < a.width; ++column)
      s.pixels[static_cast<std::size_t>(y) * a.width + column] =
          static_cast<std::uint32_t>(image->f.get_pixel(image, column, y)) & 0xFFFFFF;
  // Called through the image's own pointer, so nothing links to Xlib; it must run before x is
  // destroyed, which may unload that code.
  image->f.destroy_image(image);
  return s;
}

#else  // Built without the X library's headers: nothing to call.

// The stubs answer as the real helpers do when the library cannot be loaded, so callers need no
// case of their own.
bool x_library_loadable() {
  return false;
}
bool close_window(const std::string&, unsigned long) {
  return false;
}
bool destroy_in_a_frame(const std::string&, unsigned long) {
  return false;
}
std::optional<std::vector<int>> size_limits(const std::string&, unsigned long) {
  return std::nullopt;
}
std::optional<Shot> grab(const std::string&, unsigned long) {
  return std::nullopt;
}

#endif

}  // namespace test_support
