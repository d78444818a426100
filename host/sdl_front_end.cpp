/*
 * Shows the emulated machine in an SDL window and passes the window's keys and close request back
 * to it. open() prepares SDL, the window and one of two ways to draw: an accelerated renderer or,
 * failing that, scaling on the processor into the window's surface. A starting frame handles
 * events and then the scripted keys; a finished one is presented, given to RunControl and then
 * held until real time catches up. Impl owns the SDL objects, and its pixel buffer feeds both ways
 * of drawing and the screenshots.
 */
#include "host/sdl_front_end.h"

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/png_writer.h"
#include "host/sharp_scaler.h"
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

// None means that the PC has no such key in the table, and pump_events then ignores it. Two SDL
// keys, the backslash and the non-US hash, share code 0x2B.
std::optional<pc::PcKey> pc_key(SDL_Scancode scancode) {
  for (const auto& [sdl, code] : kScancodes)
    if (sdl == scancode) return static_cast<pc::PcKey>(code);
  return std::nullopt;
}

}  // namespace

// A null `renderer` marks drawing on the surface, so present() chooses its way by that pointer
// alone. Each handle starts as null, which lets the destructor clean up after an open() that got
// only part of the way.
struct SdlFrontEnd::Impl {
  Settings settings;
  SDL_Window* window = nullptr;
  // With a graphics processor: the picture, 320 x 200, is drawn
  // nearest-neighbour into `sharp`, an integer multiple of it, which is then
  // scaled smoothly to the window.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  // May stay null when it cannot be created; the picture is then drawn straight to the window.
  SDL_Texture* sharp = nullptr;
  // The size `sharp` was last made for, compared at each present to notice a resized window.
  int sharp_width = 0, sharp_height = 0;
  // Without one (a software OpenGL would cost more than the whole machine):
  // the same two stages in one pass on the processor, into the window's surface.
  SharpScaler scaler;
  SDL_Surface* scaled = nullptr;  // when the window's surface is not 32-bit RGB
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(pc::Picture::kWidth * pc::Picture::kRows, 0);
  // The title the window has now, kept so that it is set again only when it changes.
  std::string title;
  bool paced = false;
  // origin_real and origin_ps mark the same moment on the two clocks and must be moved together,
  // or each later due time would be off.
  Clock::time_point origin_real;
  pc::Picoseconds origin_ps = 0;
  // Keys whose down event the window kept for itself (Alt+Enter, Ctrl+F5): their up stays too.
  std::array<bool, SDL_NUM_SCANCODES> swallowed{};
  bool reported_first_picture = false;

  // Runs from the dependent objects to SDL itself, which must still be up while they are freed.
  // The window's own surface is not freed here, as it belongs to the window.
  ~Impl() {
    if (scaled) SDL_FreeSurface(scaled);
    destroy_renderer();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Textures go before the renderer they belong to. The pointers are cleared because
  // create_renderer calls this when it gives up, and the destructor calls it again.
  void destroy_renderer() {
    if (sharp) SDL_DestroyTexture(sharp);
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    sharp = frame = nullptr;
    renderer = nullptr;
  }

  // An accelerated renderer, unless its OpenGL is a software rasteriser.
  bool create_renderer() {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Comparing only six characters also catches the OpenGL ES drivers, such as "opengles2".
    if (std::strncmp(info.name, "opengl", 6) == 0) {
      using GetString = const unsigned char* (*)(unsigned int);
      // Looked up through SDL at run time, so this code does not have to be linked with OpenGL.
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
      // Without a name the text is empty, matches none of the software rasterisers, and the
      // renderer is kept.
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

  // The largest rectangle of the picture's shape in w x h, centred: 4:3 as on
  // a VGA monitor, or square pixels (8:5).
  SDL_Rect layout(int w, int h) const {
    SDL_Rect dest{};
    int aw = settings.keep_aspect ? 4 : 8, ah = settings.keep_aspect ? 3 : 5;
    // Multiplying crosswise avoids a rounded ratio. For 4:3 in 1920 x 1080, 5760 is greater than
    // 4320, so the height decides: 1440 x 1080 at x 240. With 8:5, 9600 is greater than 8640,
    // which gives 1728 x 1080 at x 96.
    if (static_cast<long>(w) * ah > static_cast<long>(h) * aw) {
      dest.h = h;
      dest.w = h * aw / ah;
    } else {
      dest.w = w;
      dest.h = w * ah / aw;
    }
    // In a very flat or narrow window the division can give 0, and neither a texture nor a surface
    // of that size would be of use.
    dest.w = std::max(dest.w, 1);
    dest.h = std::max(dest.h, 1);
    dest.x = (w - dest.w) / 2;
    dest.y = (h - dest.h) / 2;
    return dest;
  }

  // Copies the picture into `pixels`, whose rows follow each other without gaps, and draws from
  // there. The copy stays after the call, so a screenshot taken later shows the picture presented
  // last.
  void present(const pc::Picture& picture) {
    for (int y = 0; y < pc::Picture::kRows; ++y)
      for (int x = 0; x < pc::Picture::kWidth; ++x)
        pixels[static_cast<std::size_t>(y) * pc::Picture::kWidth + x] = picture.at(x, y);
    if (renderer)
      present_with_renderer();
    else
      present_on_surface();
  }

  void present_with_renderer() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect dest = layout(w, h);
    // Whole multiples are taken for each direction by itself: a 1440 x 1080 rectangle gives 4 x
    // 320 = 1280 and 5 x 200 = 1000. In a window smaller than the picture the factor stays 1 and
    // the second stage shrinks it.
    int sw = pc::Picture::kWidth * std::max(1, dest.w / pc::Picture::kWidth);
    int sh = pc::Picture::kRows * std::max(1, dest.h / pc::Picture::kRows);
    // Made anew only when the size changes; after a failed creation the null pointer causes
    // another try at the next frame.
    if (sharp == nullptr || sw != sharp_width || sh != sharp_height) {
      if (sharp) SDL_DestroyTexture(sharp);
      sharp =
          SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      // The smoothing applies when `sharp` is copied to the window, not when it is drawn into.
      if (sharp) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
      sharp_width = sw;
      sharp_height = sh;
    }
    // The last argument is the length of a row in bytes, at four bytes a pixel.
    SDL_UpdateTexture(frame, nullptr, pixels.data(), pc::Picture::kWidth * 4);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Blackens the borders too, which the copies below do not touch.
    SDL_RenderClear(renderer);
    // A rectangle of 1280 x 800 is exactly 4 times the picture in both directions, so one
    // nearest-neighbour copy is the final result. The same copy stands in when there is no
    // `sharp`.
    if (sharp == nullptr || (dest.w == sharp_width && dest.h == sharp_height)) {
      SDL_RenderCopy(renderer, frame, nullptr, &dest);
    } else {
      // While `sharp` is the target, a null destination means the whole of it. The target must be
      // the window again before `sharp` can serve as a source.
      SDL_SetRenderTarget(renderer, sharp);
      SDL_RenderCopy(renderer, frame, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_RenderCopy(renderer, sharp, nullptr, &dest);
    }
    SDL_RenderPresent(renderer);
  }

  void present_on_surface() {
    // Fetched anew for each picture, because resizing the window makes the earlier surface
    // invalid. Without one this picture is skipped.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_Rect dest = layout(surface->w, surface->h);
    // Has to come before either scale() call below, which both rely on this size.
    scaler.resize(dest.w, dest.h);
    // Both formats keep red, green and blue in the same bits as `pixels`, so the scaler can write
    // into the surface without conversion.
    bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                  surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (direct) {
      // Only the borders around the picture need clearing; the picture covers the rest.
      SDL_Rect full{0, 0, surface->w, surface->h};
      clear_outside(surface, full, dest);
      // The address of the picture's top left pixel: at x 240, y 0 it lies 960 bytes into the
      // first row. The row length passed on is that of the whole surface, so that each row lands
      // below the last with the borders stepped over.
      auto* base = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(dest.y) * surface->pitch + dest.x * 4;
      scaler.scale(pixels.data(), reinterpret_cast<std::uint32_t*>(base), surface->pitch / 4);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Filling and blitting need an unlocked surface, so this way starts only after the unlock.
    if (!direct) {
      // The intermediate surface is reused until the picture's size in the window changes.
      if (scaled == nullptr || scaled->w != dest.w || scaled->h != dest.h) {
        if (scaled) SDL_FreeSurface(scaled);
        scaled = SDL_CreateRGBSurfaceWithFormat(0, dest.w, dest.h, 32, SDL_PIXELFORMAT_RGB888);
      }
      if (scaled == nullptr) return;
      scaler.scale(pixels.data(), static_cast<std::uint32_t*>(scaled->pixels), scaled->pitch / 4);
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      // The blit converts to whatever pixel format the window's surface has.
      SDL_BlitSurface(scaled, nullptr, surface, &dest);
    }
    SDL_UpdateWindowSurface(window);
  }

  static void clear_outside(SDL_Surface* surface, const SDL_Rect& full, const SDL_Rect& dest) {
    // Top, bottom, left and right, without overlap. For 1440 x 1080 at x 240 in 1920 x 1080, the
    // first two have height 0 and are skipped, and the others are 240 wide each. The offsets
    // assume four bytes a pixel, which holds because only the direct way calls this.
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

  // Saves the picture at its own size, without the window's scaling or borders, into the current
  // folder.
  void save_screenshot() {
    std::vector<unsigned char> rgb;
    rgb.reserve(pixels.size() * 3);
    for (std::uint32_t p : pixels) {
      // The cast keeps the low byte: 0x00FF8040 becomes FF, 80, 40.
      rgb.push_back(static_cast<unsigned char>(p >> 16));
      rgb.push_back(static_cast<unsigned char>(p >> 8));
      rgb.push_back(static_cast<unsigned char>(p));
    }
    for (int n = 1; n <= 9999; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "morlevan-%04d.png", n);
      std::error_code ec;
      // Takes the lowest free number, so earlier screenshots are not overwritten.
      if (std::filesystem::exists(name, ec)) continue;
      if (write_png_rgb(name, pc::Picture::kWidth, pc::Picture::kRows, rgb))
        std::fprintf(stderr, "morlevan: screenshot saved as %s\n", name);
      else
        std::fprintf(stderr, "morlevan: cannot write the screenshot %s\n", name);
      // Only one name is tried for writing: a failed write does not move on to the next number.
      return;
    }
    std::fprintf(stderr, "morlevan: no free screenshot name left\n");
  }

  void toggle_fullscreen() {
    // The constant includes the bit of SDL_WINDOW_FULLSCREEN, so a non-zero result means either
    // kind of fullscreen.
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Empties SDL's event queue without waiting. Keys are stamped with the machine's virtual time,
  // not with the time of the SDL event.
  void pump_events(pc::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          machine.request_stop();
          break;
        case SDL_WINDOWEVENT:
          // Keys held while the window loses the focus would never see their release.
          if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            machine.keyboard().release_all(machine.now());
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          SDL_Scancode sc = event.key.keysym.scancode;
          // Keeps the index into `swallowed` within the array.
          if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
          bool down = event.type == SDL_KEYDOWN;
          if (down) {
            // The emulated keyboard repeats by itself, at the PC's rate.
            if (event.key.repeat) break;
            SDL_Keymod mod = static_cast<SDL_Keymod>(event.key.keysym.mod);
            // Repeats are gone by now, so holding Alt+Enter switches once. The Alt press came as
            // an event of its own and has already reached the machine.
            if (sc == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) {
              swallowed[sc] = true;
              toggle_fullscreen();
              break;
            }
            if (sc == SDL_SCANCODE_F5 && (mod & KMOD_CTRL)) {
              swallowed[sc] = true;
              save_screenshot();
              break;
            }
          } else if (swallowed[sc]) {
            // Goes by the flag and not by the modifiers, since Alt or Ctrl may have been let go
            // first. Without this the machine would see a release without a press.
            swallowed[sc] = false;
            break;
          }
          if (std::optional<pc::PcKey> key = pc_key(sc)) {
            if (down)
              machine.keyboard().key_down(*key, machine.now());
            else
              machine.keyboard().key_up(*key, machine.now());
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // Sleeps until real time has caught up with the machine's virtual time.
  void pace(pc::Machine& machine) {
    Clock::time_point now = Clock::now();
    // The first call only sets the origin, so time spent before the first finished frame is not
    // caught up.
    if (!paced) {
      paced = true;
      origin_real = now;
      origin_ps = machine.now();
      return;
    }
    // Picoseconds divided by 1000 are nanoseconds: 50,000,000,000 ps after the origin is due 50 ms
    // after origin_real. Counting from the origin and not from the last frame keeps small sleeping
    // errors from adding up.
    auto due = origin_real + std::chrono::nanoseconds((machine.now() - origin_ps) / 1000);
    // A lag of up to 250 ms takes neither branch: the following frames run without sleeping until
    // the pace is met again.
    if (now > due + kMaxLag) {
      origin_real = now;
      origin_ps = machine.now();
    } else if (due > now) {
      std::this_thread::sleep_until(due);
    }
  }
};

// The hints are set before SDL_Init, which reads some of them. Once `impl` exists, an early return
// destroys it and with it whatever has been made so far, so the error text is taken from SDL
// before that.
std::unique_ptr<SdlFrontEnd> SdlFrontEnd::open(const Settings& settings, RunControl& control,
                                               std::string& error) {
  // Ctrl+C and SIGTERM are the program's own (they end the run through the exit sequence).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window surface of the system's own, not one emulated through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a Wayland display, probing for one only prints an error of its own.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A driver chosen by the user through SDL_VIDEODRIVER is left alone.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && (wayland == nullptr || *wayland == '\0'))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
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
    // There is no Impl yet whose destructor would do this.
    SDL_Quit();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  int w = pc::Picture::kWidth * settings.scale;
  // 240 rows make the 320 columns 4:3, although the picture has only 200. At scale 3 the window is
  // 960 x 720, or 960 x 600 with square pixels.
  int h = (settings.keep_aspect ? 240 : pc::Picture::kRows) * settings.scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The title function is optional; without one the title is fixed.
  impl->title = settings.title ? settings.title() : "Morlevan";
  impl->window = SDL_CreateWindow(impl->title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (impl->window == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  // No vsync: a finished frame is shown at once, never queued behind the
  // display's own rate. Without an accelerated renderer the window's surface is used.
  if (!impl->create_renderer() && SDL_GetWindowSurface(impl->window) == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Draws once now, so that the window does not wait for the machine's first frame.
  impl->present(pc::Picture{});
  return std::unique_ptr<SdlFrontEnd>(new SdlFrontEnd(std::move(impl), control));
}

SdlFrontEnd::SdlFrontEnd(std::unique_ptr<Impl> impl, RunControl& control)
    : impl_(std::move(impl)), control_(control) {}

// Defaulted here because destroying the unique_ptr needs the complete Impl.
SdlFrontEnd::~SdlFrontEnd() = default;

void SdlFrontEnd::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // Window events come first, so real keys reach the machine before the scripted keys of the same
  // frame.
  impl_->pump_events(machine);
  control_.frame_started(machine, frame);
}

void SdlFrontEnd::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                 const pc::ScannedFrame& scanned) {
  impl_->present(scanned.rgb());
  if (!impl_->reported_first_picture) {
    impl_->reported_first_picture = true;
    // For measuring the start-up time: MORLEVAN_REPORT_START=1 prints when the first picture
    // showed.
    if (const char* report = std::getenv("MORLEVAN_REPORT_START"); report && *report == '1') {
      auto ms = std::chrono::duration<double, std::milli>(Clock::now() - impl_->settings.started);
      std::fprintf(stderr, "morlevan: first picture shown %.1f ms after start\n", ms.count());
    }
  }
  // Asked again at each finished frame, as the title may change during the run.
  if (impl_->settings.title) {
    std::string title = impl_->settings.title();
    if (title != impl_->title) {
      impl_->title = title;
      SDL_SetWindowTitle(impl_->window, title.c_str());
    }
  }
  control_.frame_finished(machine, frame, scanned);
  // Comes after the dump and the GIF, so the time they took shortens the wait instead of adding to
  // it.
  impl_->pace(machine);
  // Takes in what arrived during the wait before the machine goes on.
  impl_->pump_events(machine);
}

}  // namespace host
