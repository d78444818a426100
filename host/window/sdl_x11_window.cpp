/*
 * Sends the title, the placement and the window manager query to the X server over the connection
 * SDL already has open. attach comes first: it looks up the Xlib functions by name and keeps them
 * as untyped pointers, which the other methods cast back to their types at each call. Until it has
 * succeeded display_ is null, and then set_title and place send nothing while managed answers
 * true.
 */
#include "host/window/sdl_x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <string>

#include "host/window/sdl_x11_info.h"
#include "host/window/title_text.h"

namespace host {

namespace {

using InternAtom = Atom (*)(Display*, const char*, Bool);
using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
using GetSelectionOwner = Window (*)(Display*, Atom);
using DefaultScreen = int (*)(Display*);
using MoveResizeWindow = int (*)(Display*, Window, int, int, unsigned, unsigned);
using RaiseWindow = int (*)(Display*, Window);
using Flush = int (*)(Display*);

template <class Function>
Function as(void* symbol) {
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

void SdlX11Window::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_window_info(window, info)) return;
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return;
  intern_atom_ = dlsym(library, "XInternAtom");
  change_property_ = dlsym(library, "XChangeProperty");
  get_selection_owner_ = dlsym(library, "XGetSelectionOwner");
  default_screen_ = dlsym(library, "XDefaultScreen");
  move_resize_ = dlsym(library, "XMoveResizeWindow");
  raise_ = dlsym(library, "XRaiseWindow");
  flush_ = dlsym(library, "XFlush");
  dlclose(library);  // SDL's own reference keeps it loaded
  // display_ is set only past this check, so on_x() also means that each of these pointers can be
  // called.
  if (!intern_atom_ || !change_property_ || !get_selection_owner_ || !default_screen_ ||
      !move_resize_ || !raise_ || !flush_)
    return;
  window_ = window;
  display_ = info.info.x11.display;
  // Asked once: each is a round trip to the server.
  Display* display = info.info.x11.display;
  auto intern = as<InternAtom>(intern_atom_);
  // False has the server create an atom it does not know yet, so the id is valid even if no client
  // has used the name.
  net_wm_name_ = intern(display, "_NET_WM_NAME", False);
  utf8_string_ = intern(display, "UTF8_STRING", False);
  const std::string manager = "WM_S" + std::to_string(as<DefaultScreen>(default_screen_)(display));
  window_manager_ = intern(display, manager.c_str(), False);
}

unsigned long SdlX11Window::x_window() const {
  SDL_SysWMinfo info;
  if (!x11_window_info(window_, info)) return 0;
  return info.info.x11.window;
}

bool SdlX11Window::set_title(const std::string& utf8) const {
  if (!on_x()) return false;
  const Window window = x_window();
  if (window == 0) return false;
  auto* display = static_cast<Display*>(display_);
  auto change = as<ChangeProperty>(change_property_);
  const std::string latin1 = latin1_title(utf8);
  // Format 8 makes the last argument a count of bytes, which is what size() gives, however many
  // characters the title has.
  change(display, window, net_wm_name_, utf8_string_, 8, PropModeReplace,
         reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  change(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
         reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  // Xlib only queues the two changes; the flush sends them without waiting for an answer, so true
  // means sent, not accepted.
  as<Flush>(flush_)(display);
  return true;
}

bool SdlX11Window::managed() const {
  if (!on_x()) return true;
  return as<GetSelectionOwner>(get_selection_owner_)(static_cast<Display*>(display_),
                                                     window_manager_) != None;
}

void SdlX11Window::place(int x, int y, int width, int height) const {
  // X takes sizes as unsigned and refuses zero; a negative width would become a huge one in the
  // cast below.
  if (!on_x() || width <= 0 || height <= 0) return;
  const Window window = x_window();
  if (window == 0) return;
  auto* display = static_cast<Display*>(display_);
  as<MoveResizeWindow>(move_resize_)(display, window, x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
  as<RaiseWindow>(raise_)(display, window);
  as<Flush>(flush_)(display);
}

}  // namespace host
