#include "host/window/sdl_front_end.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "host/core/frame_pacer.h"
#include "host/core/shown_text.h"
#include "host/core/start_up_frames.h"
#include "host/core/stop_signals.h"
#include "host/export/column_mask.h"
#include "host/window/display_variables.h"
#include "host/window/sdl_display_guard.h"
#include "host/window/sdl_input.h"
#include "host/window/sdl_presenter.h"
#include "host/window/sdl_window_chrome.h"
#include "host/window/window_outputs.h"
#include "host/window/window_placement.h"
#include "host/window/window_state.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How long the pause loop sleeps between looks at the window's events.
constexpr auto kPausePoll = std::chrono::milliseconds(10);

// Real time as the pacer counts it.
double real_ms(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

}  // namespace

// The window's parts, each of one job: the picture (presenter), the window as the desktop
// sees it (chrome), the files written on a key (outputs), the events (input), the guard
// against a lost display, and the pace.
struct SdlFrontEnd::Impl {
  Impl(const Settings& s, SDL_Window* w, const Placement& place, std::string title)
      : settings(s),
        window(w),
        presenter(w, s.keep_aspect),
        chrome(w, place, std::move(title)),
        outputs(state, s.output_folder, s.export_scale, s.loop_program),
        input(state, presenter, chrome, outputs, Gallery(s.presets, s.seed), s.no_presets,
              [this] { show_again(); }) {}

  // A recording still under way here is one that finish() never saw: the run failed. It is
  // dropped first, before any call on the display that may end the process.
  ~Impl() {
    outputs.drop_unfinished();
    presenter.free_memory();
    guard.close(window, [this] { presenter.destroy_renderer(); });
  }

  // `scanned` as the window shows and saves it: the column blacked out while hidden.
  const pc::ScannedFrame& shown_frame(const pc::ScannedFrame& scanned);
  void show(std::uint64_t frame, const pc::ScannedFrame& scanned);
  bool holds_back(const pc::ScannedFrame& scanned);
  void hold_while_paused(pc::Machine& machine);
  // The column hidden or shown: the frame on the screen shows it at once, so that a
  // screenshot right after it saves it so.
  void show_again();
  void pace(pc::Machine& machine);

  Settings settings;
  SDL_Window* window;
  // The last frame was one of an aid's change, run unpaced: the pace is taken up anew
  // at the next frame shown.
  bool caught_up = true;
  // The start-up's frames before the first bobs run unpaced and are not shown.
  StartUpFrames start_up;
  WindowState state;
  ColumnMask column_mask;
  // The frame the window shows, while frame_finished has it (the pause holds it there).
  const pc::ScannedFrame* on_screen = nullptr;
  SdlDisplayGuard guard;
  SdlPresenter presenter;
  SdlWindowChrome chrome;
  WindowOutputs outputs;
  SdlInput input;
  FramePacer pacer;
  bool reported_first_picture = false;
  bool finished = false;
};

const pc::ScannedFrame& SdlFrontEnd::Impl::shown_frame(const pc::ScannedFrame& scanned) {
  return column_mask.apply(scanned, state.hidden_cells());
}

void SdlFrontEnd::Impl::show_again() {
  if (on_screen == nullptr) return;
  presenter.present(shown_frame(*on_screen), state.overlay_view(Clock::now()), state.glyphs, true);
  state.redraw_needed = false;
}

// The picture of `frame`, and the title that goes with it.
void SdlFrontEnd::Impl::show(std::uint64_t frame, const pc::ScannedFrame& scanned) {
  presenter.present(scanned, state.overlay_view(Clock::now()), state.glyphs, state.redraw_needed);
  state.redraw_needed = false;
  if (!reported_first_picture) {
    reported_first_picture = true;
    // For measuring the start-up time: MORLEVAN_REPORT_START=1 prints when the first picture
    // showed, and which frame it was.
    if (const char* report = std::getenv("MORLEVAN_REPORT_START"); report && *report == '1') {
      auto ms = std::chrono::duration<double, std::milli>(Clock::now() - settings.started);
      std::fprintf(stderr, "morlevan: first picture shown %.1f ms after start, frame %llu\n",
                   ms.count(), static_cast<unsigned long long>(frame));
    }
  }
  input.update_title();
}

// Whether this frame is one of the start-up's held back, before the first bobs. A pause ends
// the start-up (a frame stepped shows), as does a frame nobody scanned (nothing to tell by).
bool SdlFrontEnd::Impl::holds_back(const pc::ScannedFrame& scanned) {
  if (state.paused || !settings.shows_bobs || !scanned.kept()) start_up.end();
  return !start_up.over() && start_up.hold_back(settings.shows_bobs(scanned));
}

// While paused the machine stands inside this frame's end: no virtual time passes, the
// picture stays and the window goes on answering, until the pause ends, a step is asked
// for (the next frame is run, and the pause holds again at its end) or the run is to stop.
void SdlFrontEnd::Impl::hold_while_paused(pc::Machine& machine) {
  if (!state.paused) return;
  while (state.paused && !state.step && !machine.stop_requested() && SdlDisplayGuard::usable()) {
    if (stop_signal_received()) {
      machine.request_stop();
      break;
    }
    guard.on_display(machine, [&] {
      input.pump(machine);
      outputs.loop_gif_frame(state.view.values, input.keys_done());
      OverlayView view = state.overlay_view(Clock::now());
      if (state.redraw_needed || !presenter.shows(view)) {
        state.redraw_needed = false;
        presenter.redraw(view, state.glyphs);
      }
      input.update_title();
    });
    if (state.paused && !state.step) std::this_thread::sleep_for(kPausePoll);
  }
  state.step = false;
  // Real time went on while virtual time stood: the pace is taken up anew.
  pacer.restart();
}

// Sleeps until real time has caught up with the machine's virtual time, at the speed S chose.
void SdlFrontEnd::Impl::pace(pc::Machine& machine) {
  Clock::time_point now = Clock::now();
  pacer.set_slowdown(state.speed.slowdown(), machine.now());
  double until = pacer.sleep_until_ms(real_ms(now), machine.now());
  if (until > real_ms(now))
    std::this_thread::sleep_until(Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(until))));
}

std::unique_ptr<SdlFrontEnd> SdlFrontEnd::open(const Settings& settings, RunControl& control,
                                               std::string& error) {
  // Ctrl+C and SIGTERM are the program's own (they end the run through the exit sequence).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window surface of the system's own, not one emulated through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a Wayland display, probing for one only prints an error of its own.
  const DisplayVariables display = display_variables();
  if (std::optional<std::string> drivers = video_drivers_to_try(display))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers->c_str());
  // The editor takes keys, never typed text: without this, libX11's input method reads and
  // parses the locale's whole compose table (thousands of lines, about 10 ms) when SDL opens
  // the display. A compose file the user chose is left as it is.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = window_start_failure(display, SDL_GetError());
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
  if (!place.notice.empty())
    std::fprintf(stderr, "morlevan: %s\n", shown_text(place.notice).c_str());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (place.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  EditorView view;
  if (settings.editor) view = settings.editor();
  std::string title = title_for(view.selected, view.values.data(), view.closing);
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), place.x.value_or(SDL_WINDOWPOS_CENTERED),
                       place.y.value_or(SDL_WINDOWPOS_CENTERED), place.width, place.height, flags);
  if (window == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    SDL_Quit();
    return nullptr;
  }
  // From here the window is closed with its parts, whatever the end.
  auto impl = std::make_unique<Impl>(settings, window, place, std::move(title));
  impl->state.view = view;
  impl->state.column_hidden = settings.column_hidden;
  impl->state.help = impl->state.help_until_key = settings.first_start;
  impl->presenter.set_bound(impl->chrome.take_bound());
  impl->chrome.note_geometry();
  impl->guard.watch(window);
  if (impl->chrome.fullscreen()) impl->chrome.follow_fullscreen();
  // No vsync: a finished frame is shown at once, never queued behind the
  // display's own rate. Without an accelerated renderer the window's surface is used.
  if (!impl->presenter.create_renderer(impl->guard.may_accelerate()) &&
      SDL_GetWindowSurface(window) == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  impl->chrome.show_title();
  impl->presenter.present(pc::Picture{}, impl->state.overlay_view(Clock::now()), impl->state.glyphs,
                          impl->state.redraw_needed);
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

bool SdlFrontEnd::looks_at(std::uint64_t frame) const {
  return !impl_->input.feeding() || impl_->state.paused || control_.looks_at(frame);
}

void SdlFrontEnd::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // The window's events were taken at the end of the frame before, after its pacing, a
  // moment ago in real time: taking them again here would only ask the X server twice.
  impl_->input.frame_started(machine, frame);
  control_.frame_started(machine, frame);
}

void SdlFrontEnd::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                 const pc::ScannedFrame& scanned) {
  // While an aid's change is fed to the editor (a typed value is hundreds of presses, one a
  // frame), and in the start-up before the first bobs, the PC runs unpaced, and its frames
  // are neither shown nor recorded: the change, and the bobs, show at once. Dumps and --gif
  // still take every frame; a frame stepped while paused shows.
  impl_->state.take_editor_view(impl_->settings.editor);
  impl_->outputs.loop_gif_frame(impl_->state.view.values, impl_->input.keys_done());
  const bool shown = !impl_->holds_back(scanned) && scanned.kept() &&
                     (!impl_->input.feeding() || impl_->state.paused);
  if (shown) {
    // It and a recording convert only the rows that changed since the frame they took before.
    impl_->on_screen = &scanned;
    const pc::ScannedFrame& visible = impl_->shown_frame(scanned);
    impl_->guard.on_display(machine, [&] { impl_->show(frame, visible); });
    impl_->outputs.record(frame, visible);
  } else {
    impl_->outputs.skip();
  }
  control_.frame_finished(machine, frame, scanned);
  impl_->guard.on_display(machine, [&] {
    if (shown) {
      if (!impl_->caught_up) impl_->pacer.restart();
      impl_->caught_up = true;
      impl_->pace(machine);
    } else {
      impl_->caught_up = false;
    }
    impl_->input.pump(machine);
  });
  impl_->hold_while_paused(machine);
  impl_->on_screen = nullptr;
}

int SdlFrontEnd::finish(int code) {
  if (impl_->finished) return code;
  impl_->finished = true;
  code = impl_->outputs.finish(code);
  if (impl_->settings.config_path.empty() || SdlX11Display::loss_flagged()) return code;
  return impl_->chrome.keep(impl_->settings.config_path, code);
}

bool SdlFrontEnd::display_lost() const {
  return SdlX11Display::loss_flagged();
}

}  // namespace host
