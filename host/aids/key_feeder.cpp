/*
 * Plans arrow presses against a predicted editor state and plays them out one a frame. select,
 * change and set queue presses and move planned_ along, so requests made while presses still wait
 * build on each other. Typed keys have their own queue, paced by buffer room.
 */
#include "host/aids/key_feeder.h"

namespace host {

KeyFeeder::EditorState& KeyFeeder::planned(const EditorState& now) {
  // Until the feeder is idle, `now` lags behind the presses still on their way, so the plan
  // stands.
  if (idle()) planned_ = now;
  return planned_;
}

void KeyFeeder::press(pc::PcKey key) {
  if (queue_.size() < kMaxQueued) queue_.push_back(key);
}

void KeyFeeder::select(int entry, const EditorState& now) {
  if (entry < 0 || entry >= kParameterCount) return;
  EditorState& plan = planned(now);
  // Adding the count before the modulo keeps the distance from going negative: from entry 1 to 11,
  // down is 10 and up is 3, so three Ups are queued.
  int down = (entry - plan.selected + kParameterCount) % kParameterCount;
  int up = kParameterCount - down;
  if (down == 0) return;
  bool going_down = down <= up;
  for (int n = going_down ? down : up; n > 0; --n)
    press(going_down ? pc::PcKey::kDown : pc::PcKey::kUp);
  plan.selected = entry;
}

void KeyFeeder::change(int steps, const EditorState& now) {
  EditorState& plan = planned(now);
  if (plan.selected < 0 || plan.selected >= kParameterCount) return;
  const Parameter& p = kParameters[static_cast<std::size_t>(plan.selected)];
  std::int16_t& value = plan.values[static_cast<std::size_t>(plan.selected)];
  // value refers into the plan, so each press advances it: at 355 with a maximum of 360, ten steps
  // queue five presses.
  for (; steps > 0 && value < p.max; --steps, ++value) press(pc::PcKey::kRight);
  for (; steps < 0 && value > p.min; ++steps, --value) press(pc::PcKey::kLeft);
}

void KeyFeeder::set(int value, const EditorState& now) {
  const EditorState& plan = planned(now);
  if (plan.selected < 0 || plan.selected >= kParameterCount) return;
  change(value - plan.values[static_cast<std::size_t>(plan.selected)], now);
}

void KeyFeeder::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now) {
  // Releasing before the next press makes two equal presses in a row separate strokes.
  if (held_) {
    keyboard.key_up(*held_, now);
    held_.reset();
    frames_since_release_ = 0;
  } else if (frames_since_release_ < kSettleFrames) {
    ++frames_since_release_;
  }
  if (!queue_.empty()) {
    held_ = queue_.front();
    queue_.pop_front();
    keyboard.key_down(*held_, now);
  }
  pass_typed(keyboard, now);
}

void KeyFeeder::pass_typed(pc::Keyboard& keyboard, pc::Picoseconds now) {
  while (!typed_.empty() &&
         keyboard.bytes_waiting() + kMostBytesOfAChange <= pc::Keyboard::kBufferBytes) {
    const Change change = typed_.front();
    typed_.pop_front();
    switch (change.kind) {
      case kDown:
        keyboard.key_down(change.key, now);
        break;
      case kUp:
        keyboard.key_up(change.key, now);
        break;
      case kReleaseAll:
        keyboard.release_all(now);
        break;
    }
  }
}

}  // namespace host
