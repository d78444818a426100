#include "host/web/web_front_end.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "host/keys/pc_keys.h"
#include "host/window/window_keys.h"
#include "platform/machine.h"

namespace {

constexpr int kWidth = pc::Picture::kWidth;
constexpr int kRows = pc::Picture::kRows;
constexpr const char* kCanvas = "#screen";
// What goes fullscreen: the canvas with the page's black around it.
constexpr const char* kStage = "#stage";

}  // namespace

// The page's side, in JavaScript (left as written: clang-format would break its operators).
// clang-format off

// Waits for the browser's next animation frame (the call stack is suspended
// by Asyncify meanwhile, so the page draws and takes keys).
EM_ASYNC_JS(void, web_wait_for_animation_frame, (), {
  await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});

// Draws the 320 x 200 RGBA picture onto the canvas, each pixel a block of the
// canvas's integer multiple; CSS then scales the canvas smoothly to its size
// on the page. The picture canvas keeps what is shown, for screenshots;
// Module.shownFrame is the number of the frame shown, Module.firstPictureMs
// the page's time when the first was drawn.
EM_JS(void, web_draw_picture, (const std::uint8_t* rgba, int width, int height, double frame), {
  var page = Module.morlevanPage;
  if (!page) {
    var picture = document.createElement("canvas");
    picture.width = width;
    picture.height = height;
    var screen = document.getElementById("screen");
    page = Module.morlevanPage = {
      picture : picture,
      pictureContext : picture.getContext("2d"),
      screen : screen,
      screenContext : screen.getContext("2d", {alpha : false})
    };
  }
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  page.pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0);
  page.screenContext.imageSmoothingEnabled = false;
  page.screenContext.drawImage(page.picture, 0, 0, page.screen.width, page.screen.height);
  Module.shownFrame = frame;
  if (Module.firstPictureMs === undefined) Module.firstPictureMs = performance.now();
});

// Offers the picture shown as a PNG download named `name`.
EM_JS(void, web_save_picture, (const char* name), {
  var page = Module.morlevanPage;
  if (!page) return;
  var file = UTF8ToString(name);
  page.picture.toBlob(function(blob) {
    if (!blob) {
      console.error("morlevan: cannot make the screenshot " + file);
      return;
    }
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = file;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
  }, "image/png");
});

// clang-format on

namespace host {

namespace {

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void* user) {
  auto* front_end = static_cast<WebFrontEnd*>(user);
  return front_end->key_event(event->code, type == EMSCRIPTEN_EVENT_KEYDOWN, event->repeat,
                              event->altKey, event->ctrlKey, event->metaKey);
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* user) {
  static_cast<WebFrontEnd*>(user)->focus_lost();
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  if (event->hidden) static_cast<WebFrontEnd*>(user)->focus_lost();
  return EM_FALSE;
}

EM_BOOL on_screenshot_button(int, const EmscriptenMouseEvent*, void* user) {
  static_cast<WebFrontEnd*>(user)->save_screenshot();
  return EM_TRUE;
}

EM_BOOL on_fullscreen_button(int, const EmscriptenMouseEvent*, void* user) {
  static_cast<WebFrontEnd*>(user)->toggle_fullscreen();
  return EM_TRUE;
}

// Keys whose browser action stays the browser's: reload, fullscreen and the
// developer tools; the PC sees them all the same.
bool browser_keeps(std::string_view code) {
  return code == "F5" || code == "F11" || code == "F12";
}

}  // namespace

WebFrontEnd::WebFrontEnd(Settings settings)
    : settings_(std::move(settings)), rgba_(static_cast<std::size_t>(kWidth) * kRows * 4, 0xFF) {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, EM_TRUE, on_key);
  emscripten_set_keyup_callback(window, this, EM_TRUE, on_key);
  emscripten_set_blur_callback(window, this, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, on_visibility);
  emscripten_set_click_callback("#screenshot", this, EM_FALSE, on_screenshot_button);
  emscripten_set_click_callback("#fullscreen", this, EM_FALSE, on_fullscreen_button);
  title_ = settings_.title ? settings_.title() : "Morlevan";
  emscripten_set_window_title(title_.c_str());
  update_canvas_size();
}

WebFrontEnd::~WebFrontEnd() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
  emscripten_set_click_callback("#screenshot", nullptr, EM_FALSE, nullptr);
  emscripten_set_click_callback("#fullscreen", nullptr, EM_FALSE, nullptr);
}

// The one place that reads the machine's picture.
void WebFrontEnd::take_picture(const pc::Picture& picture) {
  std::uint8_t* out = rgba_.data();
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x, out += 4) {
      std::uint32_t rgb = picture.at(x, y);
      out[0] = static_cast<std::uint8_t>(rgb >> 16);
      out[1] = static_cast<std::uint8_t>(rgb >> 8);
      out[2] = static_cast<std::uint8_t>(rgb);
    }
}

// The canvas holds the largest integer multiple of 320 x 200 that its size on
// the page (in device pixels) allows, so that every pixel is a block of equal
// size before the smooth scaling to the final size.
void WebFrontEnd::update_canvas_size() {
  double css_width = 0, css_height = 0;
  if (emscripten_get_element_css_size(kCanvas, &css_width, &css_height) !=
      EMSCRIPTEN_RESULT_SUCCESS)
    return;
  double ratio = emscripten_get_device_pixel_ratio();
  int kx = std::max(1, static_cast<int>(std::floor(css_width * ratio / kWidth)));
  int ky = std::max(1, static_cast<int>(std::floor(css_height * ratio / kRows)));
  if (kx * kWidth == canvas_width_ && ky * kRows == canvas_height_) return;
  canvas_width_ = kx * kWidth;
  canvas_height_ = ky * kRows;
  emscripten_set_canvas_element_size(kCanvas, canvas_width_, canvas_height_);
}

bool WebFrontEnd::key_event(std::string_view code, bool down, bool repeat, bool alt, bool ctrl,
                            bool meta) {
  std::optional<pc::PcKey> key = pc_key_for_dom_code(code);
  // Browser shortcuts with Ctrl or Meta go on working; the rest is the PC's.
  bool prevent = key.has_value() && !ctrl && !meta && !browser_keeps(code);
  if (down) {
    // The emulated keyboard repeats by itself, at the PC's rate.
    if (repeat) return prevent;
    // The page records nothing: Ctrl+Alt+F5 and Ctrl+Shift+F5 take a screenshot too.
    WindowCommand command = key ? picture_command(*key, {ctrl, alt, false}) : WindowCommand::kNone;
    if (command != WindowCommand::kNone) {
      swallowed_.emplace_back(code);
      if (command == WindowCommand::kFullscreen)
        toggle_fullscreen();
      else
        save_screenshot();
      return true;
    }
  } else if (auto kept = std::find(swallowed_.begin(), swallowed_.end(), code);
             kept != swallowed_.end()) {
    swallowed_.erase(kept);
    return true;
  }
  if (!key) return false;
  key_changes_.push_back({down ? KeyChange::kDown : KeyChange::kUp, *key});
  return prevent;
}

void WebFrontEnd::pass_keys_on(pc::Machine& machine) {
  for (const KeyChange& change : key_changes_) {
    switch (change.kind) {
      case KeyChange::kDown:
        machine.keyboard().key_down(change.key, machine.now());
        break;
      case KeyChange::kUp:
        machine.keyboard().key_up(change.key, machine.now());
        break;
      case KeyChange::kReleaseAll:
        machine.keyboard().release_all(machine.now());
        break;
    }
  }
  key_changes_.clear();
}

void WebFrontEnd::save_screenshot() {
  char name[32];
  std::snprintf(name, sizeof name, "morlevan-%04d.png", ++screenshots_);
  web_save_picture(name);
}

void WebFrontEnd::toggle_fullscreen() {
  EmscriptenFullscreenChangeEvent status{};
  if (emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isFullscreen)
    emscripten_exit_fullscreen();
  else
    emscripten_request_fullscreen(kStage, EM_TRUE);
}

void WebFrontEnd::frame_started(pc::Machine& machine, std::uint64_t frame) {
  (void)frame;
  pass_keys_on(machine);
}

void WebFrontEnd::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                 const pc::ScannedFrame& scanned) {
  if (settings_.title) {
    std::string title = settings_.title();
    if (title != title_) {
      title_ = title;
      emscripten_set_window_title(title_.c_str());
    }
  }
  // The picture stays valid while the machine waits here; only the frames
  // that are drawn are taken.
  bool drawn = false;
  while (pacer_.after_frame(emscripten_get_now(), machine.now()) == FramePacer::Step::kYield) {
    web_wait_for_animation_frame();
    pacer_.resumed(emscripten_get_now());
    if (!drawn) {
      drawn = true;
      take_picture(scanned.rgb());
      update_canvas_size();
      web_draw_picture(rgba_.data(), kWidth, kRows, static_cast<double>(frame));
    }
  }
  pass_keys_on(machine);
}

}  // namespace host
