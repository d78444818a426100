#include "host/web/web_front_end.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "host/aids/help_text.h"
#include "host/core/output_names.h"
#include "host/core/values_file.h"
#include "host/keys/pc_keys.h"
#include "host/window/overlay.h"
#include "platform/machine.h"

namespace {

constexpr int kWidth = pc::Picture::kWidth;
constexpr int kRows = pc::Picture::kRows;
constexpr const char* kCanvas = "#screen";
// Picture pixels from the left edge that the editor's column takes, where a click selects.
constexpr int kColumnArea = 40;

}  // namespace

// The page's side, in JavaScript (left as written: clang-format would break its operators).
// Each call hands over to MorlevanPage, host/web/web_page.js.
// clang-format off

// Waits for the browser's next animation frame (the call stack is suspended
// by Asyncify meanwhile, so the page draws and takes keys). The program goes on
// from the frame's callback itself, not from a promise: the end of the program
// unwinds from there as an error the page lets pass, where from a promise it
// would be a rejection Firefox reports in its console even when the page lets it pass.
EM_JS(void, web_wait_for_animation_frame, (), {
  return Asyncify.handleSleep(function(wakeUp) {
    requestAnimationFrame(function() { wakeUp(); });
  });
});

// Draws the 320 x 200 RGBA picture of frame `frame`.
EM_JS(void, web_draw_picture, (const std::uint8_t* rgba, int width, int height, double frame), {
  MorlevanPage.draw(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width,
                    height, frame);
});

// The help's words: the names and ranges of the 13 numbers, the keys and what they do,
// and the commands' buttons, each a line of fields apart by tabs.
EM_JS(void, web_show_help, (const char* entries, const char* keys, const char* buttons), {
  function rows(text) {
    return UTF8ToString(text).split("\n").map(function(line) { return line.split("\t"); });
  }
  MorlevanPage.showHelp(rows(entries), rows(keys), rows(buttons));
});

// What the editor shows: the selected entry, the values ("a,b,...") and the title.
EM_JS(void, web_show_editor, (int selected, const char* values, int closing, int paused,
                              const char* title), {
  MorlevanPage.showEditor(selected, UTF8ToString(values), !!closing, !!paused,
                          UTF8ToString(title));
});

// The canvas's own size in pixels (its size on the page is the style's).
EM_JS(void, web_set_canvas_size, (int width, int height), {
  var screen = document.getElementById("screen");
  screen.width = width;
  screen.height = height;
});

// The page's list of command `command`: the gallery's effects by name, one a line.
EM_JS(void, web_show_effects, (int command, const char* names), {
  var text = UTF8ToString(names);
  MorlevanPage.showEffects(command, text === "" ? [] : text.split("\n"));
});

EM_JS(void, web_notice, (const char* text), { MorlevanPage.notice(UTF8ToString(text)); });
// The value being typed, shown in the notice's place; empty: none.
EM_JS(void, web_typing, (const char* text), { MorlevanPage.typing(UTF8ToString(text)); });
EM_JS(void, web_save_picture, (const char* name), { MorlevanPage.savePicture(UTF8ToString(name)); });
// The loop GIF of `values` ("a,b,..."), made in a worker and downloaded as `name`.
EM_JS(void, web_make_loop_gif, (const char* values, const char* name), {
  MorlevanPage.makeLoopGif(UTF8ToString(values), UTF8ToString(name));
});
EM_JS(void, web_save_text, (const char* name, const char* text), {
  MorlevanPage.saveText(UTF8ToString(name), UTF8ToString(text));
});
EM_JS(void, web_toggle, (const char* what), { MorlevanPage.toggle(UTF8ToString(what)); });
// Whether the column is hidden, for the page's button and its address.
EM_JS(void, web_column_hidden, (int hidden), { MorlevanPage.columnHidden(!!hidden); });

// clang-format on

namespace host {

namespace {

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void* user) {
  auto* front_end = static_cast<WebFrontEnd*>(user);
  return front_end->key_event(event->code, type == EMSCRIPTEN_EVENT_KEYDOWN, event->repeat,
                              {static_cast<bool>(event->ctrlKey), static_cast<bool>(event->altKey),
                               static_cast<bool>(event->shiftKey)},
                              event->metaKey);
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* user) {
  static_cast<WebFrontEnd*>(user)->focus_lost();
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  if (event->hidden) static_cast<WebFrontEnd*>(user)->focus_lost();
  return EM_FALSE;
}

// Keys whose browser action stays the browser's: reload, fullscreen and the
// developer tools; the PC sees them all the same.
bool browser_keeps(std::string_view code) {
  return code == "F5" || code == "F11" || code == "F12";
}

// The help's lines for the page: the entries' names and ranges, the keys in the page's words,
// and the commands' buttons (the command's place in the table, its name, the button's words,
// its keys).
void show_help() {
  std::string entries, keys, buttons;
  for (int i = 0; i < kParameterCount; ++i)
    entries += std::string(kParameters[static_cast<std::size_t>(i)].name) + "\t" + range_of(i) +
               (i + 1 < kParameterCount ? "\n" : "");
  for (const KeyLine& line : key_lines()) {
    if (!keys.empty()) keys += "\n";
    keys += std::string(line.keys_on_page()) + "\t" + std::string(line.action_on_page());
  }
  const std::span<const Command> all = commands();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].button.empty()) continue;
    if (!buttons.empty()) buttons += "\n";
    buttons += std::to_string(i) + "\t" + std::string(all[i].name) + "\t" +
               std::string(all[i].button) + "\t" + std::string(all[i].help.keys_on_page());
  }
  web_show_help(entries.c_str(), keys.c_str(), buttons.c_str());
}

// The lists of buttons of the commands that have one: the gallery's effects.
void show_effects(const std::vector<Preset>& presets) {
  std::string names;
  for (const Preset& p : presets) names += (names.empty() ? "" : "\n") + p.name;
  const std::span<const Command> all = commands();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].choose) web_show_effects(static_cast<int>(i), names.c_str());
}

}  // namespace

WebFrontEnd::WebFrontEnd(Settings settings)
    : settings_(std::move(settings)),
      gallery_(settings_.presets, settings_.seed),
      picture_(static_cast<std::size_t>(kWidth) * kRows, 0),
      rgba_(static_cast<std::size_t>(kWidth) * kRows * 4, 0xFF),
      column_hidden_(settings_.column_hidden) {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, EM_TRUE, on_key);
  emscripten_set_keyup_callback(window, this, EM_TRUE, on_key);
  emscripten_set_blur_callback(window, this, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, on_visibility);
  show_help();
  show_effects(gallery_.presets());
  show_editor();
  update_canvas_size();
  web_column_hidden(column_hidden_);
}

WebFrontEnd::~WebFrontEnd() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(window, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

// The one place that reads the machine's picture.
void WebFrontEnd::take_picture(const pc::Picture& picture) {
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x)
      picture_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
          picture.at(x, y);
  paint_picture();
}

// The picture is copied only while the column is hidden: the frame's own is kept for the
// toggle that shows the column again.
void WebFrontEnd::paint_picture() {
  std::span<const std::uint32_t> shown = picture_;
  std::vector<std::uint32_t> masked;
  if (column_hidden_ && settings_.column_cells) {
    masked = picture_;
    hide_column(settings_.column_cells(), masked);
    shown = masked;
  }
  std::uint8_t* out = rgba_.data();
  for (std::uint32_t rgb : shown) {
    out[0] = static_cast<std::uint8_t>(rgb >> 16);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb);
    out += 4;
  }
}

// Shows at once, on the picture the page has, and is kept by what the page saves from then on.
void WebFrontEnd::toggle_column() {
  column_hidden_ = !column_hidden_;
  web_column_hidden(column_hidden_);
  paint_picture();
  picture_waiting_ = true;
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
  web_set_canvas_size(canvas_width_, canvas_height_);
}

// What the editor shows goes to the page (its text, its address and the title) when it changed.
void WebFrontEnd::show_editor() {
  if (settings_.editor) {
    EditorView now = settings_.editor();
    gallery_.observe(now.values);
    if (shown_once_ && now == page_shows_ && gallery_.shown_name() == effect_shown_) return;
    shown_ = page_shows_ = now;
  }
  shown_once_ = true;
  effect_shown_ = gallery_.shown_name();
  std::string title =
      title_with_effect(title_for(shown_.selected, shown_.values.data(), shown_.closing, paused_),
                        effect_shown_) +
      speed_.title_suffix();
  web_show_editor(shown_.selected, format_values(shown_.values.data()).c_str(), shown_.closing,
                  paused_, title.c_str());
}

bool WebFrontEnd::key_event(std::string_view code, bool down, bool repeat, KeyModifiers mods,
                            bool meta) {
  std::optional<pc::PcKey> key = pc_key_for_dom_code(code);
  // Browser shortcuts with Ctrl or Meta go on working; the rest is the PC's.
  bool prevent = key.has_value() && !mods.ctrl && !meta && !browser_keeps(code);
  if (down) {
    // The emulated keyboard repeats by itself, at the PC's rate.
    if (repeat) return prevent;
    const bool typing = !typing_shown_.empty();
    if (key && typed(*key, mods.ctrl || mods.alt || meta)) {
      swallowed_.emplace_back(code);
      return prevent;
    }
    const KeyOutcome kept = key ? key_outcome(*key, mods, paused_, typing) : KeyOutcome{};
    if (kept.kind != KeyOutcome::Kind::kPassed) {
      swallowed_.emplace_back(code);
      if (kept.kind == KeyOutcome::Kind::kHeld) return prevent;
      kept.command->run(*this, kept.amount);
      // Keys stepping while paused keep the browser's action, as when they go on.
      return kept.command->time == CommandTime::kPaused ? prevent : true;
    }
  } else if (auto kept = std::find(swallowed_.begin(), swallowed_.end(), code);
             kept != swallowed_.end()) {
    swallowed_.erase(kept);
    return true;
  }
  if (!key) return false;
  aids_.feeder().typed(*key, down);
  return prevent;
}

bool WebFrontEnd::typed(pc::PcKey key, bool modified) {
  const bool taken = aids_.typed(key, modified, aids_shown());
  if (std::string notice = aids_.typing_notice(); notice != typing_shown_) {
    typing_shown_ = std::move(notice);
    web_typing(typing_shown_.c_str());
  }
  return taken;
}

void WebFrontEnd::run_command(int index) {
  const std::span<const Command> all = commands();
  if (index >= 0 && static_cast<std::size_t>(index) < all.size())
    all[static_cast<std::size_t>(index)].run_by_button(*this);
}

void WebFrontEnd::run_choice(int command, int index) {
  const std::span<const Command> all = commands();
  if (command < 0 || static_cast<std::size_t>(command) >= all.size() || index < 0) return;
  const Command& chosen = all[static_cast<std::size_t>(command)];
  if (chosen.choose) chosen.choose(*this, static_cast<std::size_t>(index));
}

// While paused the page's buttons change nothing, as its other controls; the keys are held.
void WebFrontEnd::step_effect(int by) {
  if (paused_) return;
  const Preset* p = gallery_.step(by);
  set_effect(p ? &p->values : nullptr);
}

void WebFrontEnd::choose_effect(std::size_t index) {
  if (paused_) return;
  const Preset* p = gallery_.choose(index);
  set_effect(p ? &p->values : nullptr);
}

void WebFrontEnd::surprise() {
  if (paused_) return;
  const ParameterValues values = gallery_.surprise();
  set_effect(&values);
}

void WebFrontEnd::set_effect(const ParameterValues* values) {
  if (values == nullptr) {
    web_notice("no effects to step through: the page could not load presets/");
    return;
  }
  aids_.set_all(*values, aids_shown());
  const std::string notice =
      aids_.feeder().take_refusal() ? KeyFeeder::refused_notice() : gallery_.notice_of_choice();
  web_notice(notice.c_str());
  shown_once_ = false;
  show_editor();
}

void WebFrontEnd::toggle_fullscreen() {
  web_toggle("fullscreen");
}
void WebFrontEnd::toggle_recording() {
  web_toggle("recording");
}
void WebFrontEnd::toggle_help() {
  web_toggle("help");
}

void WebFrontEnd::pick(int x, int y) {
  if (x >= 0 && x < kColumnArea && y >= 0) select(y / kColumnRowPitch);
}

void WebFrontEnd::select(int entry) {
  if (!paused_ && !shown_.closing) aids_.feeder().select(entry);
}

void WebFrontEnd::change(int steps) {
  if (!paused_ && !shown_.closing) aids_.feeder().change(steps);
}

void WebFrontEnd::move_selection(int by) {
  if (!paused_ && !shown_.closing) aids_.feeder().move(by);
}

void WebFrontEnd::tap(pc::PcKey key) {
  // Escape abandons a value being typed, as the key does, and then is not the editor's.
  if (paused_ || typed(key, false)) return;
  aids_.feeder().typed(key, true);
  aids_.feeder().typed(key, false);
}

void WebFrontEnd::toggle_pause() {
  paused_ = !paused_;
  step_ = false;
  // The PC sees its keys go up now, not after the pause as repeats.
  if (paused_) aids_.feeder().release_typed();
  web_notice(paused_ ? "paused" : "");
  shown_once_ = false;
  show_editor();
}

// From the last frame finished on; while paused, for when it goes on.
void WebFrontEnd::cycle_speed() {
  speed_.cycle();
  pacer_.set_slowdown(speed_.slowdown(), last_end_ps_);
  web_notice(speed_.notice().c_str());
  shown_once_ = false;
  show_editor();
}

void WebFrontEnd::save_screenshot() {
  web_save_picture(numbered_name(kScreenshotName, ++screenshots_).c_str());
}

void WebFrontEnd::save_values() {
  web_save_text(numbered_name(kValuesName, ++values_saved_).c_str(),
                values_file_text(shown_.values).c_str());
}

// The loop GIF of the values shown once the keys queued before it are done.
void WebFrontEnd::tell_loop_command() {
  if (!loop_asked_ || !aids_.feeder().idle()) return;
  loop_asked_ = false;
  web_make_loop_gif(format_values(shown_.values.data()).c_str(),
                    numbered_name(kGifRecordingName, ++loop_gifs_).c_str());
}

bool WebFrontEnd::looks_at(std::uint64_t frame) const {
  (void)frame;
  // Paused, only a step runs a frame, and it is shown; the frames of an aid's change are not.
  if (paused_ || frame_ps_ == 0) return true;
  if (aids_.feeding()) return false;
  return pacer_.would_yield(emscripten_get_now() + run_ms_, last_end_ps_ + frame_ps_);
}

void WebFrontEnd::frame_started(pc::Machine& machine, std::uint64_t frame) {
  last_start_ms_ = emscripten_get_now();
  aids_.frame_started(machine.keyboard(), machine.now(), frame, aids_shown());
  if (std::optional<std::string> words = aids_.take_replay_notice()) web_notice(words->c_str());
}

// The browser's turn, until its next animation frame; the latest picture is drawn there.
void WebFrontEnd::give_turn() {
  web_wait_for_animation_frame();
  if (!picture_waiting_) return;
  picture_waiting_ = false;
  update_canvas_size();
  web_draw_picture(rgba_.data(), kWidth, kRows, static_cast<double>(picture_frame_));
}

// While paused the machine stands inside this frame's end: no virtual time passes and the
// picture stays, the page goes on answering, until the pause ends or a step is asked for
// (the next frame is run, and the pause holds again at its end).
void WebFrontEnd::hold_while_paused() {
  if (!paused_) return;
  while (paused_ && !step_) give_turn();
  step_ = false;
  // Real time went on while virtual time stood: the pace is taken up anew.
  pacer_.restart();
}

void WebFrontEnd::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                 const pc::ScannedFrame& scanned) {
  double now_ms = emscripten_get_now();
  run_ms_ = now_ms - last_start_ms_;
  if (last_end_ps_ != 0) frame_ps_ = machine.now() - last_end_ps_;
  last_end_ps_ = machine.now();
  if (aids_.feeding() && !paused_) {
    // An aid's change is fed to the editor (a typed value is hundreds of presses, one a
    // frame): the PC runs unpaced and nothing of it is shown, but the browser still gets its
    // turn now and then, so the page keeps taking keys.
    if (settings_.editor) shown_ = settings_.editor();
    if (!feeding_) turn_ended_ms_ = now_ms;
    feeding_ = true;
    if (now_ms - turn_ended_ms_ >= FramePacer::kMaxRunMs) {
      give_turn();
      turn_ended_ms_ = emscripten_get_now();
    }
  } else {
    // The pace is taken up anew after an aid's change.
    if (feeding_) pacer_.restart();
    feeding_ = false;
    show_editor();
    tell_loop_command();
    // A frame that was scanned is the latest picture; it is drawn at the next turn of the
    // browser.
    if (scanned.kept()) {
      ++frames_scanned_;
      take_picture(scanned.rgb());
      picture_frame_ = frame;
      picture_waiting_ = true;
    }
    while (pacer_.after_frame(now_ms, machine.now()) == FramePacer::Step::kYield) {
      give_turn();
      now_ms = emscripten_get_now();
      pacer_.resumed(now_ms);
    }
    hold_while_paused();
  }
  aids_.feeder().pass_typed(machine.keyboard(), machine.now());
  if (aids_.feeder().take_refusal()) web_notice(KeyFeeder::refused_notice().c_str());
}

}  // namespace host
