#include "host/window/sdl_front_end.h"

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/export/frame_rows.h"
#include "host/export/gif_writer.h"
#include "host/export/png_writer.h"
#include "host/run/stop_signals.h"
#include "host/run/values_file.h"
#include "host/window/canvas.h"
#include "host/window/glyph_font.h"
#include "host/window/key_feeder.h"
#include "host/window/numbered_file.h"
#include "host/window/overlay.h"
#include "host/window/sdl_x11_display.h"
#include "host/window/sharp_scaler.h"
#include "host/window/window_keys.h"
#include "host/window/window_placement.h"
#include "lib/FONT.h"
#include "platform/machine.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Behind real time by more than this (the window was dragged, the machine was
// suspended), the run does not rush to catch up but takes up the pace anew.
constexpr auto kMaxLag = std::chrono::milliseconds(250);

// The PC key at each physical key position, by SDL scan code (USB usage).
constexpr std::pair<SDL_Scancode, std::uint16_t> kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0xE01C},
    {SDL_SCANCODE_RCTRL, 0xE01D},
    {SDL_SCANCODE_KP_DIVIDE, 0xE035},
    {SDL_SCANCODE_PRINTSCREEN, 0xE037},
    {SDL_SCANCODE_RALT, 0xE038},
    {SDL_SCANCODE_HOME, 0xE047},
    {SDL_SCANCODE_UP, 0xE048},
    {SDL_SCANCODE_PAGEUP, 0xE049},
    {SDL_SCANCODE_LEFT, 0xE04B},
    {SDL_SCANCODE_RIGHT, 0xE04D},
    {SDL_SCANCODE_END, 0xE04F},
    {SDL_SCANCODE_DOWN, 0xE050},
    {SDL_SCANCODE_PAGEDOWN, 0xE051},
    {SDL_SCANCODE_INSERT, 0xE052},
    {SDL_SCANCODE_DELETE, 0xE053},
    {SDL_SCANCODE_PAUSE, 0xE11D},
};

std::optional<pc::PcKey> pc_key(SDL_Scancode scancode) {
  for (const auto& [sdl, code] : kScancodes)
    if (sdl == scancode) return static_cast<pc::PcKey>(code);
  return std::nullopt;
}

bool env_says(const char* name, std::initializer_list<std::string_view> words) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (std::string_view word : words)
    if (word == value) return true;
  return false;
}

// OpenGL is forced onto the processor by Mesa's own settings.
bool software_gl_forced() {
  return env_says("LIBGL_ALWAYS_SOFTWARE", {"1", "true", "yes", "y"}) ||
         env_says("GALLIUM_DRIVER", {"llvmpipe", "softpipe", "swr"});
}

// How long the pause loop sleeps between looks at the window's events.
constexpr auto kPausePoll = std::chrono::milliseconds(10);

KeyModifiers modifiers_of(SDL_Keymod mod) {
  return {(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_SHIFT) != 0};
}

}  // namespace

struct SdlFrontEnd::Impl {
  Settings settings;
  SDL_Window* window = nullptr;
  // With a graphics processor: the picture, 320 x 200, is drawn
  // nearest-neighbour into `sharp`, an integer multiple of it, which is then
  // scaled smoothly to the window; the overlay is a layer blended over it.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  SDL_Texture* sharp = nullptr;
  SDL_Texture* layer = nullptr;
  int sharp_width = 0, sharp_height = 0;
  int layer_width = 0, layer_height = 0;
  std::vector<std::uint32_t> layer_pixels;
  // Without one (a software OpenGL would cost more than the whole machine):
  // the same two stages in one pass on the processor, into the window's surface.
  SharpScaler scaler;
  SDL_Surface* scaled = nullptr;  // when the window's surface is not 32-bit RGB
  // The picture as the window last took it, with the rows and columns that changed, and
  // whether the window still shows exactly the last frame's scaled picture (no overlay,
  // no new size, nothing exposed), so that only those need scaling and sending.
  FrameRows rows;
  bool surface_current = false;
  SDL_Surface* current_surface = nullptr;
  int current_width = 0, current_height = 0;
  std::vector<SDL_Rect> update_rects;
  std::string title;
  // What the title was made from; it is made again only when one of them changes.
  struct TitleSource {
    int selected = -1;
    ParameterValues values{};
    bool closing = false;
    bool paused = false;
    bool operator==(const TitleSource&) const = default;
  } title_source;
  bool paced = false;
  Clock::time_point origin_real;
  pc::Picoseconds origin_ps = 0;
  // Keys whose down event the window kept for itself (Alt+Enter, Ctrl+F5, the
  // keys held back while paused): their up stays too.
  std::array<bool, SDL_NUM_SCANCODES> swallowed{};
  bool reported_first_picture = false;
  // The X connection, when the window is on an X server.
  SdlX11Display x11;

  // What the editor showed at the last frame, and the window's own state.
  EditorView view;
  GlyphFont glyphs;
  bool font_seen = false;
  bool help = false;
  Notice notice;
  std::string drawn;  // what the overlay showed when last drawn
  bool redraw_needed = false;
  bool paused = false;
  bool step = false;
  KeyFeeder feeder;
  std::unique_ptr<GifWriter> recording;
  std::optional<NumberedFile> recording_name;  // claimed while the recording runs
  std::uint64_t recording_last_frame = 0;
  bool recording_has_frame = false;
  // A file asked for by a key could not be written: the run ends with code 1.
  bool write_failed = false;
  bool finished = false;
  // The end that a lost display or a window gone asks for is asked for once.
  bool display_loss_taken = false;
  bool window_gone_taken = false;
  // The window's size and place when last out of fullscreen.
  WindowConfig windowed;
  // The largest and the least size the window is made (window_placement.h).
  PixelSize bound{kUnknownDesktopBound, kUnknownDesktopBound};
  PixelSize least;

  ~Impl() {
    // A recording still under way here is one that finish() never saw: the run failed. It is
    // dropped first, before any call on the display that may end the process.
    if (recording)
      std::fprintf(stderr, "morlevan: the run failed, so its recording was not saved as %s\n",
                   recording->path().c_str());
    drop_recording();
    if (scaled) SDL_FreeSurface(scaled);
    // Ended or dropped, the display takes no more calls: SDL would wait on it forever.
    SdlX11Display::set_closing(true);
    if (display_lost()) {
      SdlX11Display::report_loss();
      // A broken display is a failed run, whatever end the run was taking.
      if (pc::Machine::exit_code() == 0) {
        std::fflush(nullptr);
        _exit(1);
      }
      return;
    }
    // SDL hides a window before destroying it and, if the server says it is mapped, waits for
    // it to be unmapped. Of a window that no longer exists the server says nothing (SDL then
    // reads an unset answer), and no unmap would come: the window is destroyed only once SDL
    // has taken the unmap that came with its end, else left to the server.
    if (SdlX11Display::window_gone() && !seen_unmapped()) return;
    destroy_renderer();
    if (window) SDL_DestroyWindow(window);
    x11.sync();
    SDL_Quit();
    SdlX11Display::set_closing(false);
  }

  // Whether SDL has taken the window's unmap, taking the events the server has sent.
  bool seen_unmapped() {
    for (int i = 0; i < 10 && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      SDL_PumpEvents();
    }
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0;
  }

  // Takes over the X library's handling of a broken connection and of errors; the window's
  // X events are passed on, for its destruction by another client.
  void watch_x_connection() {
    x11.watch(window);
    if (x11.on_x()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  // True once the X server is gone: Xlib has reported it, or its socket is closed.
  bool display_lost() { return x11.lost(); }

  // After a lost display: one message, and the run ends as a failure at the machine's next
  // safe point (not here, inside its events), with the exit sequence.
  bool end_if_display_lost(pc::Machine& machine) {
    if (!SdlX11Display::loss_flagged()) return false;
    if (!display_loss_taken) {
      display_loss_taken = true;
      SdlX11Display::report_loss();
      machine.set_stop_handler([] { pc::Machine::current().exit_process(1); });
      machine.request_stop();
    }
    return true;
  }

  // Another client destroyed the window: the run ends as when the user closes it (the
  // recording saved, the settings kept), and nothing more is drawn.
  bool end_if_window_gone(pc::Machine& machine) {
    if (!SdlX11Display::window_gone()) return false;
    if (!window_gone_taken) {
      window_gone_taken = true;
      machine.request_stop();
    }
    return true;
  }

  bool window_usable() const {
    return !SdlX11Display::loss_flagged() && !SdlX11Display::window_gone();
  }

  void destroy_renderer() {
    if (layer) SDL_DestroyTexture(layer);
    if (sharp) SDL_DestroyTexture(sharp);
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    layer = sharp = frame = nullptr;
    renderer = nullptr;
  }

  // Whether to try an accelerated renderer at all. On X the server's extensions tell whether
  // OpenGL could run on a graphics processor; where it could not, no GL driver is loaded
  // (a software one costs more than the whole machine, in time, memory and threads).
  bool may_accelerate() const {
    if (software_gl_forced()) return false;
    if (x11.on_x()) return x11.renders_on_hardware();
    return true;
  }

  // An accelerated renderer, unless its OpenGL is a software rasteriser: a graphics
  // processor the GL library has no driver for still ends there.
  bool create_renderer() {
    if (!may_accelerate()) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if (std::strncmp(info.name, "opengl", 6) == 0) {
      using GetString = const unsigned char* (*)(unsigned int);
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
      std::string gl = name ? reinterpret_cast<const char*>(name) : "";
      if (gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
          gl.find("Software") != std::string::npos) {
        destroy_renderer();
        return false;
      }
    }
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              pc::Picture::kWidth, pc::Picture::kRows);
    if (frame == nullptr) {
      destroy_renderer();
      return false;
    }
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    return true;
  }

  // The largest rectangle of the picture's shape in w x h drawn pixels, centred: 4:3 as on
  // a VGA monitor, or square pixels (8:5); never larger than the window's bound, counted in
  // drawn pixels (with high-DPI scaling a window's point is more than one).
  SDL_Rect layout(int w, int h) const {
    PixelSize limit = bound;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww > 0 && wh > 0 && (w > ww || h > wh)) {
      limit.width = static_cast<int>(static_cast<long>(bound.width) * std::max(w, ww) / ww);
      limit.height = static_cast<int>(static_cast<long>(bound.height) * std::max(h, wh) / wh);
    }
    PictureRect r = picture_rect(w, h, settings.keep_aspect, limit);
    return {r.x, r.y, r.w, r.h};
  }

  // The bound from the displays there are now; SDL tells window managers of it, and of the
  // least size.
  void take_bound() {
    std::vector<DesktopArea> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect d{};
      if (SDL_GetDisplayBounds(i, &d) == 0) displays.push_back({d.x, d.y, d.w, d.h});
    }
    bound = window_bound(displays);
    SDL_SetWindowMaximumSize(window, std::max(bound.width, least.width),
                             std::max(bound.height, least.height));
  }

  // A window made larger than the bound by another client (one that ignores the size the
  // window asks for) is taken back to it: SDL's surface is as large as the window.
  void keep_within_bound() {
    if (fullscreen()) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= bound.width && h <= bound.height) return;
    SDL_SetWindowSize(window, std::min(w, bound.width), std::min(h, bound.height));
  }

  // The size drawn on, in pixels (with high-DPI scaling larger than the window's size).
  void drawable_size(int& w, int& h) const {
    if (renderer) {
      SDL_GetRendererOutputSize(renderer, &w, &h);
    } else {
      SDL_GetWindowSize(window, &w, &h);
    }
  }

  // The picture's rectangle, in the coordinates of mouse events.
  SDL_Rect picture_in_window() const {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    drawable_size(dw, dh);
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_Rect d = layout(dw, dh);
    if (dw <= 0 || dh <= 0 || (dw == ww && dh == wh)) return d;
    return {d.x * ww / dw, d.y * wh / dh, std::max(1, d.w * ww / dw), std::max(1, d.h * wh / dh)};
  }

  OverlayView overlay_view() const {
    OverlayView v;
    v.help = help;
    v.closing = view.closing;
    v.selected = view.selected;
    v.notice = notice.current(Clock::now());
    return v;
  }

  static std::string describe(const OverlayView& v, const SDL_Rect& dest) {
    return std::to_string(v.help) + std::to_string(v.closing) + std::to_string(v.selected) + "|" +
           v.notice + "|" + std::to_string(dest.w) + "x" + std::to_string(dest.h);
  }

  // The host's own marks over the scaled picture, a step of its own after the picture is in
  // the window's pixels, so that nothing of them reaches a dump, a screenshot or a recording.
  void draw_overlay(std::uint32_t* area, int w, int h, int pitch, bool transparent,
                    const OverlayView& v) {
    Canvas canvas(area, w, h, pitch, transparent);
    Overlay::draw(canvas, glyphs, v);
  }

  // A picture, or a frame's rows; only what changed is scaled and sent.
  void present(const pc::Picture& picture) {
    rows.take(picture);
    draw(redraw_needed);
  }
  void present(const pc::ScannedFrame& scanned) {
    rows.take(scanned);
    draw(redraw_needed);
  }

  // The last picture again, with the overlay as it is now.
  void redraw() { draw(true); }

  void draw(bool whole) {
    redraw_needed = false;
    OverlayView v = overlay_view();
    if (renderer)
      present_with_renderer(v);
    else
      present_on_surface(v, whole);
  }

  void present_with_renderer(const OverlayView& v) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect dest = layout(w, h);
    drawn = describe(v, dest);
    int sw = pc::Picture::kWidth * std::max(1, dest.w / pc::Picture::kWidth);
    int sh = pc::Picture::kRows * std::max(1, dest.h / pc::Picture::kRows);
    if (sharp == nullptr || sw != sharp_width || sh != sharp_height) {
      if (sharp) SDL_DestroyTexture(sharp);
      sharp =
          SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      if (sharp) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
      sharp_width = sw;
      sharp_height = sh;
    }
    SDL_UpdateTexture(frame, nullptr, rows.pixels().data(), pc::Picture::kWidth * 4);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (sharp == nullptr || (dest.w == sharp_width && dest.h == sharp_height)) {
      SDL_RenderCopy(renderer, frame, nullptr, &dest);
    } else {
      SDL_SetRenderTarget(renderer, sharp);
      SDL_RenderCopy(renderer, frame, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_RenderCopy(renderer, sharp, nullptr, &dest);
    }
    if (Overlay::visible(v) && !glyphs.empty()) draw_layer(v, dest);
    SDL_RenderPresent(renderer);
  }

  // The overlay on a transparent layer of the picture's size, blended over it.
  void draw_layer(const OverlayView& v, const SDL_Rect& dest) {
    if (layer == nullptr || layer_width != dest.w || layer_height != dest.h) {
      if (layer) SDL_DestroyTexture(layer);
      layer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                dest.w, dest.h);
      if (layer == nullptr) return;
      SDL_SetTextureBlendMode(layer, SDL_BLENDMODE_BLEND);
      layer_width = dest.w;
      layer_height = dest.h;
    }
    layer_pixels.assign(static_cast<std::size_t>(dest.w) * dest.h, 0);
    draw_overlay(layer_pixels.data(), dest.w, dest.h, dest.w, true, v);
    SDL_UpdateTexture(layer, nullptr, layer_pixels.data(), dest.w * 4);
    SDL_RenderCopy(renderer, layer, nullptr, &dest);
  }

  void present_on_surface(const OverlayView& v, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_Rect dest = layout(surface->w, surface->h);
    std::string now = describe(v, dest);
    // Only the changed rows when the window shows the last frame as it was scaled.
    bool partial = !whole && surface_current && now == drawn && surface == current_surface &&
                   surface->w == current_width && surface->h == current_height;
    drawn = std::move(now);
    current_surface = surface;
    current_width = surface->w;
    current_height = surface->h;
    scaler.resize(dest.w, dest.h);
    bool marks = Overlay::visible(v) && !glyphs.empty();
    bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                  surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    surface_current = direct && !marks;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (direct) {
      auto* base = reinterpret_cast<std::uint32_t*>(
          static_cast<std::uint8_t*>(surface->pixels) +
          static_cast<std::ptrdiff_t>(dest.y) * surface->pitch + dest.x * 4);
      if (partial) {
        scaler.scale_changed(rows.pixels().data(), rows.changed_rows(), base, surface->pitch / 4,
                             rows.first_changed_column(), rows.end_changed_column());
      } else {
        // Only the borders around the picture need clearing; the picture covers the rest.
        SDL_Rect full{0, 0, surface->w, surface->h};
        clear_outside(surface, full, dest);
        scaler.scale(rows.pixels().data(), base, surface->pitch / 4);
      }
      if (marks) draw_overlay(base, dest.w, dest.h, surface->pitch / 4, false, v);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (partial) {
      update_written_rows(dest);
      return;
    }
    if (!direct) {
      if (scaled == nullptr || scaled->w != dest.w || scaled->h != dest.h) {
        if (scaled) SDL_FreeSurface(scaled);
        scaled = SDL_CreateRGBSurfaceWithFormat(0, dest.w, dest.h, 32, SDL_PIXELFORMAT_RGB888);
      }
      if (scaled == nullptr) return;
      auto* base = static_cast<std::uint32_t*>(scaled->pixels);
      scaler.scale(rows.pixels().data(), base, scaled->pitch / 4);
      if (marks) draw_overlay(base, dest.w, dest.h, scaled->pitch / 4, false, v);
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_BlitSurface(scaled, nullptr, surface, &dest);
    }
    SDL_UpdateWindowSurface(window);
  }

  // Sends the X server only the runs of output rows the scaler wrote, in the columns it wrote.
  void update_written_rows(const SDL_Rect& dest) {
    const std::vector<std::uint8_t>& written = scaler.written();
    const SharpScaler::ColumnSpan columns = scaler.written_columns();
    update_rects.clear();
    for (int y = 0; y < dest.h;) {
      if (!written[static_cast<std::size_t>(y)]) {
        ++y;
        continue;
      }
      int first = y;
      while (y < dest.h && written[static_cast<std::size_t>(y)]) ++y;
      update_rects.push_back(
          {dest.x + columns.first, dest.y + first, columns.end - columns.first, y - first});
    }
    if (!update_rects.empty())
      SDL_UpdateWindowSurfaceRects(window, update_rects.data(),
                                   static_cast<int>(update_rects.size()));
  }

  static void clear_outside(SDL_Surface* surface, const SDL_Rect& full, const SDL_Rect& dest) {
    SDL_Rect bands[4] = {{full.x, full.y, full.w, dest.y},
                         {full.x, dest.y + dest.h, full.w, full.h - dest.y - dest.h},
                         {full.x, dest.y, dest.x, dest.h},
                         {dest.x + dest.w, dest.y, full.w - dest.x - dest.w, dest.h}};
    for (const SDL_Rect& band : bands)
      if (band.w > 0 && band.h > 0)
        for (int y = band.y; y < band.y + band.h; ++y)
          std::memset(static_cast<std::uint8_t*>(surface->pixels) +
                          static_cast<std::ptrdiff_t>(y) * surface->pitch + band.x * 4,
                      0, static_cast<std::size_t>(band.w) * 4);
  }

  // A notice in the window and the same words on the standard error.
  void tell(const std::string& shown, const std::string& message) {
    notice.show(shown, Clock::now());
    redraw_needed = true;
    std::fprintf(stderr, "morlevan: %s\n", message.c_str());
  }

  void failed(const std::string& shown, const std::string& message) {
    write_failed = true;
    tell(shown, message);
  }

  void save_screenshot() {
    std::vector<unsigned char> rgb;
    rgb.reserve(rows.pixels().size() * 3);
    for (std::uint32_t p : rows.pixels()) {
      rgb.push_back(static_cast<unsigned char>(p >> 16));
      rgb.push_back(static_cast<unsigned char>(p >> 8));
      rgb.push_back(static_cast<unsigned char>(p));
    }
    std::string error;
    std::optional<NumberedFile> file = NumberedFile::claim("morlevan-", ".png", error);
    if (!file) return failed("the screenshot failed", "cannot save the screenshot: " + error);
    if (!write_png_rgb(file->name(), pc::Picture::kWidth, pc::Picture::kRows, rgb, &error))
      return failed("the screenshot failed", "cannot save the screenshot: " + error);
    file->keep();
    tell("screenshot saved as " + file->name(), "screenshot saved as " + file->name());
  }

  void save_values() {
    std::string error;
    std::optional<NumberedFile> file = NumberedFile::claim("morlevan-values-", ".txt", error);
    if (!file) return failed("saving the values failed", "cannot save the values: " + error);
    if (!write_values_file(file->name(), view.values, error))
      return failed("saving the values failed", "cannot save the values: " + error);
    file->keep();
    tell("values saved as " + file->name(), "values saved as " + file->name());
  }

  void toggle_recording() {
    if (recording) return stop_recording();
    std::string error;
    std::optional<NumberedFile> file = NumberedFile::claim("morlevan-", ".gif", error);
    if (!file) return failed("the recording failed", "cannot record: " + error);
    recording = GifWriter::create(file->name(), error);
    if (!recording) return failed("the recording failed", "cannot record: " + error);
    recording_name = std::move(file);
    recording_has_frame = false;
    const std::string& name = recording_name->name();
    tell("recording " + name, "recording " + name + " (Ctrl+Alt+F5 or Ctrl+Shift+F5 stops it)");
  }

  // A recording given up: its temporary file and the name it claimed are removed.
  void drop_recording() {
    recording.reset();
    recording_name.reset();
  }

  // The recording ends after the last frame it took, as --gif's at the end of a run.
  bool end_recording(std::string& error) {
    std::unique_ptr<GifWriter> gif = std::move(recording);
    std::optional<NumberedFile> name = std::move(recording_name);
    recording_name.reset();
    if (!recording_has_frame) {
      error =
          "the recording " + gif->path() + " stopped before its first frame, so it was not saved";
      return false;
    }
    if (!gif->finish(pc::Vga::frame_start(recording_last_frame + 1))) {
      error = gif->error();
      return false;
    }
    if (name) name->keep();
    error = "recording saved as " + gif->path();
    return true;
  }

  void stop_recording() {
    std::string message;
    bool saved = end_recording(message);
    if (saved)
      tell(message, message);
    else
      failed("the recording was not saved", message);
  }

  void record(std::uint64_t frame_number, const pc::ScannedFrame& scanned) {
    if (!recording) return;
    recording->add_frame(frame_number, pc::Vga::frame_start(frame_number), scanned);
    recording_last_frame = frame_number;
    recording_has_frame = true;
    if (!recording->ok()) {
      std::string error = recording->error();
      drop_recording();
      failed("the recording failed", error);
    }
  }

  void toggle_fullscreen() {
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_needed = true;
  }

  bool fullscreen() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }

  // The size and place out of fullscreen, as the settings keep them.
  void note_window_geometry() {
    if (fullscreen()) return;
    int x = 0, y = 0;
    SDL_GetWindowSize(window, &windowed.width, &windowed.height);
    SDL_GetWindowPosition(window, &x, &y);
    windowed.x = x;
    windowed.y = y;
  }

  void toggle_pause(pc::Machine& machine) {
    paused = !paused;
    if (paused) {
      // The PC sees its keys go up now, not after the pause as repeats.
      machine.keyboard().release_all(machine.now());
      notice.show("paused", Clock::now());
    } else {
      notice = Notice{};
    }
    redraw_needed = true;
    update_title();
  }

  KeyFeeder::EditorState editor_state() const { return {view.selected, view.values}; }

  // What a key going down does; true when the window kept it.
  bool command(pc::Machine& machine, WindowCommand command) {
    switch (command) {
      case WindowCommand::kNone:
        return false;
      case WindowCommand::kHeld:
        break;
      case WindowCommand::kFullscreen:
        toggle_fullscreen();
        break;
      case WindowCommand::kScreenshot:
        save_screenshot();
        break;
      case WindowCommand::kRecord:
        toggle_recording();
        break;
      case WindowCommand::kHelp:
        help = !help;
        redraw_needed = true;
        break;
      case WindowCommand::kSaveValues:
        save_values();
        break;
      case WindowCommand::kPause:
        toggle_pause(machine);
        break;
      case WindowCommand::kStep:
        step = true;
        break;
      case WindowCommand::kTenUp:
        feeder.change(10, editor_state());
        break;
      case WindowCommand::kTenDown:
        feeder.change(-10, editor_state());
        break;
    }
    return true;
  }

  void key_event(pc::Machine& machine, const SDL_KeyboardEvent& key, bool down) {
    SDL_Scancode sc = key.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    std::optional<pc::PcKey> pc = pc_key(sc);
    if (!down) {
      if (swallowed[sc]) {
        swallowed[sc] = false;
      } else if (pc) {
        machine.keyboard().key_up(*pc, machine.now());
      }
      return;
    }
    // The emulated keyboard repeats by itself, at the PC's rate.
    if (key.repeat) return;
    if (!pc) return;
    KeyModifiers mods = modifiers_of(static_cast<SDL_Keymod>(key.keysym.mod));
    if (command(machine, window_command(*pc, mods, paused)))
      swallowed[sc] = true;
    else
      machine.keyboard().key_down(*pc, machine.now());
  }

  void mouse_click(const SDL_MouseButtonEvent& button) {
    if (paused || button.button != SDL_BUTTON_LEFT || glyphs.empty()) return;
    SDL_Rect d = picture_in_window();
    int entry = Overlay::entry_at(glyphs, d.w, d.h, button.x - d.x, button.y - d.y, overlay_view());
    if (entry >= 0) feeder.select(entry, editor_state());
  }

  void mouse_wheel(const SDL_MouseWheelEvent& wheel) {
    if (paused || view.closing || wheel.y == 0) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    SDL_Rect d = picture_in_window();
    if (x < d.x || y < d.y || x >= d.x + d.w || y >= d.y + d.h) return;
    int steps = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    feeder.change(steps, editor_state());
  }

  void window_event(pc::Machine& machine, const SDL_WindowEvent& event) {
    switch (event.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys held while the window loses the focus would never see their release.
        machine.keyboard().release_all(machine.now());
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        keep_within_bound();
        note_window_geometry();
        redraw_needed = true;
        break;
      case SDL_WINDOWEVENT_MOVED:
        note_window_geometry();
        redraw_needed = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        redraw_needed = true;
        break;
      default:
        break;
    }
  }

  void pump_events(pc::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          machine.request_stop();
          break;
        case SDL_WINDOWEVENT:
          window_event(machine, event.window);
          break;
        case SDL_DISPLAYEVENT:
          take_bound();
          break;
        case SDL_SYSWMEVENT:
          if (event.syswm.msg) SdlX11Display::take_event(*event.syswm.msg);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          key_event(machine, event.key, event.type == SDL_KEYDOWN);
          break;
        case SDL_MOUSEBUTTONDOWN:
          mouse_click(event.button);
          break;
        case SDL_MOUSEWHEEL:
          mouse_wheel(event.wheel);
          break;
        default:
          break;
      }
    }
  }

  // The editor's font is taken a frame after its tables appear, when its reader is done.
  void take_editor_view() {
    if (!settings.editor) return;
    view = settings.editor();
    if (!glyphs.empty() || view.loaded_font == nullptr || view.loaded_font->lpFont_Data == nullptr)
      return;
    if (font_seen) glyphs = GlyphFont::of(*view.loaded_font);
    font_seen = true;
  }

  void update_title() {
    if (!window_usable()) return;
    TitleSource source{view.selected, view.values, view.closing, paused};
    if (source == title_source) return;
    title_source = source;
    std::string now = title_for(view.selected, view.values.data(), view.closing);
    if (paused) now += " \u2014 paused";
    if (now != title) {
      title = now;
      SDL_SetWindowTitle(window, title.c_str());
    }
  }

  // The picture, and the title that goes with it.
  void show(const pc::ScannedFrame& scanned) {
    take_editor_view();
    present(scanned);
    if (!reported_first_picture) {
      reported_first_picture = true;
      // For measuring the start-up time: MORLEVAN_REPORT_START=1 prints when the first picture
      // showed.
      if (const char* report = std::getenv("MORLEVAN_REPORT_START"); report && *report == '1') {
        auto ms = std::chrono::duration<double, std::milli>(Clock::now() - settings.started);
        std::fprintf(stderr, "morlevan: first picture shown %.1f ms after start\n", ms.count());
      }
    }
    update_title();
  }

  // Runs `work` (calls on the display) unless the display is lost; a loss met before or
  // during it ends the run.
  template <class Work>
  void on_display(pc::Machine& machine, Work work) {
    if (end_if_display_lost(machine) || end_if_window_gone(machine)) return;
    work();
    if (!end_if_display_lost(machine)) end_if_window_gone(machine);
  }

  // While paused the machine stands inside this frame's end: no virtual time passes, the
  // picture stays and the window goes on answering, until the pause ends, a step is asked
  // for (the next frame is run, and the pause holds again at its end) or the run is to stop.
  void hold_while_paused(pc::Machine& machine) {
    if (!paused) return;
    while (paused && !step && !machine.stop_requested() && window_usable()) {
      if (stop_signal_received()) {
        machine.request_stop();
        break;
      }
      on_display(machine, [&] {
        pump_events(machine);
        if (redraw_needed || describe(overlay_view(), picture_in_drawable()) != drawn) redraw();
        update_title();
      });
      if (paused && !step) std::this_thread::sleep_for(kPausePoll);
    }
    step = false;
    // Real time went on while virtual time stood: the pace is taken up anew.
    paced = false;
  }

  SDL_Rect picture_in_drawable() const {
    int w = 0, h = 0;
    if (renderer) {
      SDL_GetRendererOutputSize(renderer, &w, &h);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      w = surface->w;
      h = surface->h;
    }
    return layout(w, h);
  }

  // Sleeps until real time has caught up with the machine's virtual time.
  void pace(pc::Machine& machine) {
    Clock::time_point now = Clock::now();
    if (!paced) {
      paced = true;
      origin_real = now;
      origin_ps = machine.now();
      return;
    }
    auto due = origin_real + std::chrono::nanoseconds((machine.now() - origin_ps) / 1000);
    if (now > due + kMaxLag) {
      origin_real = now;
      origin_ps = machine.now();
    } else if (due > now) {
      std::this_thread::sleep_until(due);
    }
  }

  int finish_recording(int code) {
    if (!recording) return code;
    if (code != 0) {
      std::fprintf(stderr, "morlevan: the run failed, so its recording was not saved as %s\n",
                   recording->path().c_str());
      drop_recording();
      return code;
    }
    std::string message;
    bool saved = end_recording(message);
    std::fprintf(stderr, "morlevan: %s\n", message.c_str());
    return saved ? code : 1;
  }

  int keep_settings(int code) {
    if (settings.config_path.empty() || SdlX11Display::loss_flagged()) return code;
    WindowConfig kept = windowed;
    kept.fullscreen = fullscreen();
    std::string error;
    if (!write_window_config(settings.config_path, kept, error)) {
      std::fprintf(stderr,
                   "morlevan: cannot keep the window's settings: %s (--no-config runs without "
                   "them)\n",
                   error.c_str());
      return 1;
    }
    return code;
  }
};

std::unique_ptr<SdlFrontEnd> SdlFrontEnd::open(const Settings& settings, RunControl& control,
                                               std::string& error) {
  // Ctrl+C and SIGTERM are the program's own (they end the run through the exit sequence).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window surface of the system's own, not one emulated through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a Wayland display, probing for one only prints an error of its own.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && (wayland == nullptr || *wayland == '\0'))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  // The editor takes keys, never typed text: without this, libX11's input method reads and
  // parses the locale's whole compose table (thousands of lines, about 10 ms) when SDL opens
  // the display. A compose file the user chose is left as it is.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Without a display SDL falls back on drivers that show nothing; a window there would be no
  // window.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
    error = std::string("no display to show a window on (video driver ") +
            (driver ? driver : "none") + ")";
    SDL_Quit();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  PlacementRequest request;
  request.scale = settings.scale;
  request.fullscreen = settings.fullscreen;
  request.keep_aspect = settings.keep_aspect;
  request.remembered = settings.remembered;
  SDL_Rect usable{}, bounds{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    request.usable = DesktopArea{usable.x, usable.y, usable.w, usable.h};
  if (SDL_GetDisplayBounds(0, &bounds) == 0)
    request.desktop = DesktopArea{bounds.x, bounds.y, bounds.w, bounds.h};
  Placement place = place_window(request);
  if (!place.notice.empty()) std::fprintf(stderr, "morlevan: %s\n", place.notice.c_str());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (place.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (settings.editor) impl->view = settings.editor();
  impl->title = title_for(impl->view.selected, impl->view.values.data(), impl->view.closing);
  impl->window =
      SDL_CreateWindow(impl->title.c_str(), place.x.value_or(SDL_WINDOWPOS_CENTERED),
                       place.y.value_or(SDL_WINDOWPOS_CENTERED), place.width, place.height, flags);
  if (impl->window == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  impl->windowed.width = place.width;
  impl->windowed.height = place.height;
  impl->windowed.x = place.x;
  impl->windowed.y = place.y;
  impl->least = {place.min_width, place.min_height};
  SDL_SetWindowMinimumSize(impl->window, place.min_width, place.min_height);
  impl->take_bound();
  impl->note_window_geometry();
  impl->watch_x_connection();
  // No vsync: a finished frame is shown at once, never queued behind the
  // display's own rate. Without an accelerated renderer the window's surface is used.
  if (!impl->create_renderer() && SDL_GetWindowSurface(impl->window) == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  impl->present(pc::Picture{});
  if (SdlX11Display::loss_flagged()) {
    error = "lost the connection to the display " + SdlX11Display::display_name() +
            " while opening the window";
    SdlX11Display::mark_loss_reported();
    return nullptr;
  }
  return std::unique_ptr<SdlFrontEnd>(new SdlFrontEnd(std::move(impl), control));
}

SdlFrontEnd::SdlFrontEnd(std::unique_ptr<Impl> impl, RunControl& control)
    : impl_(std::move(impl)), control_(control) {}

SdlFrontEnd::~SdlFrontEnd() = default;

void SdlFrontEnd::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // The window's events were taken at the end of the frame before, after its pacing, a
  // moment ago in real time: taking them again here would only ask the X server twice.
  impl_->feeder.frame_started(machine.keyboard(), machine.now());
  control_.frame_started(machine, frame);
}

void SdlFrontEnd::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                 const pc::ScannedFrame& scanned) {
  // The window shows every frame, so it keeps every frame; it and a recording convert only
  // the rows that changed.
  impl_->on_display(machine, [&] { impl_->show(scanned); });
  impl_->record(frame, scanned);
  control_.frame_finished(machine, frame, scanned);
  impl_->on_display(machine, [&] {
    impl_->pace(machine);
    impl_->pump_events(machine);
  });
  impl_->hold_while_paused(machine);
}

int SdlFrontEnd::finish(int code) {
  if (impl_->finished) return code;
  impl_->finished = true;
  code = impl_->finish_recording(code);
  if (impl_->write_failed && code == 0) code = 1;
  return impl_->keep_settings(code);
}

}  // namespace host
