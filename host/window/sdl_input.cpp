/*
 * Drains SDL's event queue and sends each event on its way: keys, clicks and wheel steps end up in
 * the aids' feeder or as commands, and window events reach the chrome and the redraw flag. pump()
 * is the way in; a key passes through key_event() to key_down(), which offers it to the typing of
 * a value, then to the commands, then to the emulated PC. Commands come back through Services into
 * the private methods here. frame_started() works on the same aids and state when a frame begins.
 * Changes mostly set state_.redraw_needed instead of drawing at once.
 */
#include "host/window/sdl_input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/keys/pc_keys.h"
#include "host/window/sdl_display_guard.h"

namespace host {

namespace {

// SDL's scan codes are the USB usages the key table holds.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_UP == 0x52 &&
              SDL_SCANCODE_NONUSHASH == 0x32 && SDL_SCANCODE_NONUSBACKSLASH == 0x64 &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RALT == 0xE6);

KeyModifiers modifiers_of(SDL_Keymod mod) {
  return {(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_SHIFT) != 0};
}

}  // namespace

void SdlInput::update_title() {
  if (!SdlDisplayGuard::usable()) return;
  const EditorView& view = state_.view;
  // The chrome compares these values with the last ones it was given and returns when they are
  // equal, so an extra call costs little.
  chrome_.update_title(view.selected, view.values, view.closing, state_.paused,
                       gallery_.shown_name(), state_.speed.title_suffix());
}

void SdlInput::frame_started(pc::Machine& machine, std::uint64_t frame) {
  aids_.frame_started(machine.keyboard(), machine.now(), frame, shown());
  gallery_.observe(state_.view.values);
  if (std::optional<std::string> words = aids_.take_replay_notice()) state_.tell(*words, *words);
}

void SdlInput::tell_refusal() {
  if (!aids_.feeder().take_refusal()) return;
  const std::string notice = KeyFeeder::refused_notice();
  state_.tell(notice, notice);
}

bool SdlInput::typed(pc::PcKey key, KeyModifiers mods) {
  const bool taken = aids_.typed(key, mods.ctrl || mods.alt, shown());
  // key_down() reads the same state_.typing to learn whether a value was being typed, so it has to
  // follow each key, taken or not.
  if (std::string notice = aids_.typing_notice(); state_.typing != notice) {
    state_.typing = std::move(notice);
    state_.redraw_needed = true;
  }
  return taken;
}

void SdlInput::toggle_pause(pc::Machine& machine) {
  state_.paused = !state_.paused;
  if (state_.paused) {
    // The PC sees its keys go up now, not after the pause as repeats.
    aids_.feeder().release_typed();
    aids_.feeder().pass_typed(machine.keyboard(), machine.now());
    state_.notice.show("paused", WindowState::Clock::now());
  } else {
    // An empty notice takes down "paused", and with it any other notice then showing.
    state_.notice = Notice{};
  }
  state_.redraw_needed = true;
  update_title();
}

void SdlInput::toggle_column() {
  state_.column_hidden = !state_.column_hidden;
  // The flag is flipped first, because show_again_ draws the frame as the state now asks.
  show_again_();
  const char* notice = state_.column_hidden ? "column hidden (H shows it)" : "column shown";
  state_.tell(notice, notice);
}

// A null pointer means the gallery had no effect to give. surprise() passes the address of a
// local, so the pointer must not be kept beyond the call.
void SdlInput::set_effect(const ParameterValues* values) {
  if (values == nullptr) {
    state_.tell("no effects to step through", "no effects to step through: " + no_presets_);
    return;
  }
  aids_.set_all(*values, shown());
  state_.notice.show(gallery_.notice_of_choice(), WindowState::Clock::now());
  state_.redraw_needed = true;
  update_title();
  tell_refusal();
}

// Takes effect at the next frame paced (host/window/sdl_front_end.cpp), or when a pause ends.
void SdlInput::cycle_speed() {
  state_.speed.cycle();
  const std::string notice = state_.speed.notice();
  state_.tell(notice, notice);
  update_title();
}

// Built on the stack in command() for a single run(), so it holds plain references and must not
// outlive that call.
class SdlInput::Services final : public CommandServices {
 public:
  Services(SdlInput& input, pc::Machine& machine) : in_(input), machine_(machine) {}

  void toggle_fullscreen() override {
    in_.chrome_.toggle_fullscreen();
    in_.state_.redraw_needed = true;
  }
  // These are the picture's own pixels, before scaling, so the overlay's marks are not among them.
  void save_screenshot() override { in_.outputs_.save_screenshot(in_.presenter_.rows().pixels()); }
  void save_values() override { in_.outputs_.save_values(in_.state_.view.values); }
  void save_loop_gif() override { in_.outputs_.ask_loop_gif(); }
  void toggle_recording() override { in_.outputs_.toggle_recording(); }
  void toggle_help() override {
    in_.state_.help = !in_.state_.help;
    in_.state_.redraw_needed = true;
  }
  void toggle_pause() override { in_.toggle_pause(machine_); }
  void step() override { in_.state_.step = true; }
  void feed_change(int steps) override { in_.aids_.feeder().change(steps); }
  void undo() override { in_.aids_.undo(in_.shown()); }
  void redo() override { in_.aids_.redo(in_.shown()); }
  void toggle_column() override { in_.toggle_column(); }
  void step_effect(int by) override {
    const Preset* p = in_.gallery_.step(by);
    in_.set_effect(p ? &p->values : nullptr);
  }
  void choose_effect(std::size_t index) override {
    const Preset* p = in_.gallery_.choose(index);
    in_.set_effect(p ? &p->values : nullptr);
  }
  void surprise() override {
    const ParameterValues values = in_.gallery_.surprise();
    in_.set_effect(&values);
  }
  void cycle_speed() override { in_.cycle_speed(); }
  const EditorView& editor() const override { return in_.state_.view; }

 private:
  SdlInput& in_;
  pc::Machine& machine_;
};

// An outcome that is neither passed nor a command runs nothing but still returns true, so
// key_down() marks the key as swallowed and the PC sees neither its press nor its release.
bool SdlInput::command(pc::Machine& machine, const KeyOutcome& outcome) {
  if (outcome.kind == KeyOutcome::Kind::kPassed) return false;
  if (outcome.kind == KeyOutcome::Kind::kCommand) {
    Services services(*this, machine);
    outcome.command->run(services, outcome.amount);
  }
  return true;
}

void SdlInput::key_event(pc::Machine& machine, const SDL_KeyboardEvent& key, bool down) {
  SDL_Scancode sc = key.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  std::optional<pc::PcKey> pc = pc_key_for_usb(static_cast<std::uint32_t>(sc));
  if (!down) {
    // A release follows its press: if the window kept the press of H, swallowed_[0x0B] is true,
    // and the release clears it and goes no further.
    if (swallowed_[sc]) {
      swallowed_[sc] = false;
    } else if (pc) {
      aids_.feeder().typed(*pc, false);
    }
    return;
  }
  // The emulated keyboard repeats by itself, at the PC's rate.
  if (key.repeat) return;
  if (!pc) return;
  KeyModifiers mods = modifiers_of(static_cast<SDL_Keymod>(key.keysym.mod));
  // This runs before the help check below: a first key that toggles the help turns it off here and
  // the check finds nothing left to hide. The other way round, the key would turn the help on
  // again.
  key_down(machine, sc, *pc, mods);
  // The help of a first start goes at the first key, unless that key already hid it.
  if (std::exchange(state_.help_until_key, false) && state_.help) {
    state_.help = false;
    state_.redraw_needed = true;
  }
}

void SdlInput::key_down(pc::Machine& machine, SDL_Scancode sc, pc::PcKey pc, KeyModifiers mods) {
  // Read before typed(), which may empty state_.typing: a key that ends the typing must still be
  // judged as one pressed during it.
  const bool typing = !state_.typing.empty();
  if (typed(pc, mods))
    swallowed_[sc] = true;
  else if (command(machine, key_outcome(pc, mods, state_.paused, typing)))
    swallowed_[sc] = true;
  else
    aids_.feeder().typed(pc, true);
}

void SdlInput::mouse_click(const SDL_MouseButtonEvent& button) {
  if (state_.paused || button.button != SDL_BUTTON_LEFT || state_.glyphs.empty()) return;
  SDL_Rect d = presenter_.picture_in_window();
  // The click is made relative to the picture: with the picture at x 100, a click at 130 becomes
  // 30. Entry 0 is a valid hit; a negative result means none.
  int entry = Overlay::entry_at(state_.glyphs, d.w, d.h, button.x - d.x, button.y - d.y,
                                state_.overlay_view(WindowState::Clock::now()));
  if (entry >= 0) aids_.feeder().select(entry);
}

void SdlInput::mouse_wheel(const SDL_MouseWheelEvent& wheel) {
  if (state_.paused || state_.view.closing || wheel.y == 0) return;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  SDL_Rect d = presenter_.picture_in_window();
  if (x < d.x || y < d.y || x >= d.x + d.w || y >= d.y + d.h) return;
  // A flipped wheel reports the opposite sign, so a y of -1 becomes one step up.
  int steps = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  aids_.feeder().change(steps);
}

void SdlInput::window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys held while the window loses the focus would never see their release.
      aids_.feeder().release_typed();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The bound is applied first, so that the geometry is noted after any shrinking.
      chrome_.keep_within_bound();
      chrome_.note_geometry();
      state_.redraw_needed = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
      chrome_.note_geometry();
      state_.redraw_needed = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      state_.redraw_needed = true;
      break;
    default:
      break;
  }
}

void SdlInput::pump(pc::Machine& machine) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        // The loop goes on after this and still empties the queue.
        machine.request_stop();
        break;
      case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
      case SDL_DISPLAYEVENT:
        presenter_.set_bound(chrome_.take_bound());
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
  // A person's keys go on now if they are next and the keyboard has room.
  aids_.feeder().pass_typed(machine.keyboard(), machine.now());
  tell_refusal();
}

}  // namespace host
