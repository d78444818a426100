/*
 * Moves entries from one queue to the emulated keyboard, frame by frame. frame_started() counts
 * down the settle frames and releases the held key; then, with no presses left, take_queued()
 * passes typed entries on or has plan() turn an aid's entry into presses, and last the front press
 * goes down. Two settle counters keep the sides apart: typed keys wait for the aid's counter, an
 * aid's entry for both.
 */
#include "host/aids/key_feeder.h"

#include <algorithm>
#include <array>

namespace host {

bool KeyFeeder::add(const Entry& entry) {
  if (queue_.size() >= kMostWaiting) {
    refused_ = true;
    return false;
  }
  queue_.push_back(entry);
  return true;
}

bool KeyFeeder::set_all(const ParameterValues& values) {
  // The entry goes in first, so that a refused change leaves no values behind: wholes_ holds one
  // set for each kSetAll in the queue, in the same order.
  if (!add({Kind::kSetAll, {}, 0})) return false;
  wholes_.push_back(values);
  return true;
}

bool KeyFeeder::typed(pc::PcKey key, bool down) {
  if (down) return add({Kind::kDown, key, 0});
  queue_.push_back({Kind::kUp, key, 0});
  return true;
}

bool KeyFeeder::feeding() const {
  if (held_ || !presses_.empty() || aid_settle_frames_ > 0) return true;
  // An aid's entry at the head counts even while it still waits for typed keys to settle.
  return !queue_.empty() && !is_typed(queue_.front());
}

void KeyFeeder::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, const EditorState& shown,
                              const Replayer& replayer) {
  if (aid_settle_frames_ > 0) --aid_settle_frames_;
  if (typed_settle_frames_ > 0) --typed_settle_frames_;
  // The next press can go down in this same call, so settling holds nothing up within a change.
  // Only after the last release does the count run out: set to 3 here, it reaches 0 three frames
  // later.
  if (held_) {
    keyboard.key_up(*held_, now);
    held_.reset();
    aid_settle_frames_ = kSettleFrames;
  }
  // Cleared before the queue is looked at, because a change planned in this same call may set one
  // of them again.
  if (presses_.empty() && aid_settle_frames_ == 0) replaying_ = setting_many_ = false;
  if (presses_.empty()) take_queued(keyboard, now, shown, replayer);
  if (!presses_.empty()) {
    held_ = presses_.front();
    presses_.pop_front();
    keyboard.key_down(*held_, now);
  }
}

void KeyFeeder::pass_typed(pc::Keyboard& keyboard, pc::Picoseconds now) {
  if (!presses_.empty() || held_ || aid_settle_frames_ > 0) return;
  // The room is checked anew for each change, against the longest one. With a buffer of 16 bytes,
  // a change goes through while 10 wait and stays queued at 11.
  while (!queue_.empty() && is_typed(queue_.front()) &&
         keyboard.bytes_waiting() + kMostBytesOfAChange <= pc::Keyboard::kBufferBytes) {
    pass(keyboard, now, queue_.front());
    queue_.pop_front();
  }
}

void KeyFeeder::take_queued(pc::Keyboard& keyboard, pc::Picoseconds now, const EditorState& shown,
                            const Replayer& replayer) {
  // A change that plans no presses, such as a value already at its limit, does not end the loop:
  // the editor's state is still `shown`, so the next entry can be planned from it in the same
  // frame.
  while (!queue_.empty() && presses_.empty()) {
    if (is_typed(queue_.front())) {
      pass_typed(keyboard, now);
      if (!queue_.empty() && is_typed(queue_.front())) return;  // no room yet
      continue;
    }
    // Planning counts arrows from `shown`, which is out of date until the editor has taken the
    // keys sent before. The entry stays at the head and is tried again at the next frame.
    if (!settled()) return;
    const Entry entry = queue_.front();
    queue_.pop_front();
    plan(entry, shown, replayer);
  }
}

void KeyFeeder::pass(pc::Keyboard& keyboard, pc::Picoseconds now, const Entry& change) {
  // The editor takes one key down a frame: an aid behind waits until it has taken them all.
  typed_settle_frames_ = std::max(typed_settle_frames_, kSettleFrames);
  switch (change.kind) {
    case Kind::kDown:
      keyboard.key_down(change.key, now);
      // Two taps passed on in one frame give 3 + 1 for the first down and 1 more for the second: 5
      // frames.
      ++typed_settle_frames_;
      break;
    case Kind::kUp:
      keyboard.key_up(change.key, now);
      break;
    default:
      keyboard.release_all(now);
      break;
  }
}

void KeyFeeder::plan(const Entry& entry, const EditorState& shown, const Replayer& replayer) {
  const auto value_of = [&](int e) { return shown.values[static_cast<std::size_t>(e)]; };
  // Without a selection inside the column there is no place to count arrows from, so every aid's
  // change but kMove then plans no presses.
  const bool selection_known = shown.selected >= 0 && shown.selected < kParameterCount;
  switch (entry.kind) {
    case Kind::kSelect:
      if (entry.amount >= 0 && entry.amount < kParameterCount && selection_known)
        plan_selection(shown.selected, entry.amount);
      break;
    case Kind::kMove:
      if (entry.amount != 0)
        presses_.push_back(entry.amount < 0 ? pc::PcKey::kUp : pc::PcKey::kDown);
      break;
    case Kind::kChange:
      if (selection_known)
        plan_value(shown.selected, value_of(shown.selected),
                   value_of(shown.selected) + entry.amount);
      break;
    case Kind::kSet:
      if (selection_known) plan_value(shown.selected, value_of(shown.selected), entry.amount);
      break;
    case Kind::kSetAll: {
      // Taken out even when the selection is unknown and nothing is planned; otherwise the next
      // kSetAll would get these values.
      const ParameterValues values = wholes_.front();
      wholes_.pop_front();
      if (!selection_known) break;
      std::vector<Target> targets;
      for (int e = 0; e < kParameterCount; ++e)
        targets.push_back({e, values[static_cast<std::size_t>(e)]});
      plan_targets(targets, shown);
      // Nothing to press is no change: a person's key after it is the person's own.
      setting_many_ = !presses_.empty();
      break;
    }
    case Kind::kUndo:
    case Kind::kRedo: {
      std::vector<Target> steps;
      if (replayer) steps = replayer(entry.kind == Kind::kUndo ? Replay::kUndo : Replay::kRedo);
      std::erase_if(steps,
                    [](const Target& t) { return t.entry < 0 || t.entry >= kParameterCount; });
      if (steps.empty() || !selection_known) break;
      if (steps.size() == 1) {
        // One number's change: its entry stays selected, as after a change by hand.
        plan_selection(shown.selected, steps.front().entry);
        plan_value(steps.front().entry, value_of(steps.front().entry), steps.front().value);
      } else {
        plan_targets(steps, shown);
      }
      replaying_ = true;
      break;
    }
    default:
      break;
  }
}

void KeyFeeder::plan_targets(const std::vector<Target>& targets, const EditorState& shown) {
  std::array<std::optional<int>, kParameterCount> wanted{};
  for (const Target& t : targets) wanted[static_cast<std::size_t>(t.entry)] = t.value;
  // `at` follows where the presses so far leave the selection. With 13 entries, 11 selected and
  // targets 1 and 12, the walk reaches 12 first (one down), then 1 (two down past the end), and
  // goes back to 11 by three up.
  int at = shown.selected;
  for (int n = 0; n < kParameterCount; ++n) {
    const int e = (shown.selected + n) % kParameterCount;
    const std::optional<int> to = wanted[static_cast<std::size_t>(e)];
    const int from = shown.values[static_cast<std::size_t>(e)];
    if (!to || *to == from) continue;
    plan_selection(at, e);
    plan_value(e, from, *to);
    at = e;
  }
  plan_selection(at, shown.selected);
}

void KeyFeeder::plan_selection(int from, int to) {
  // Both are indices of the column, and adding the count keeps the remainder from being negative.
  // The shorter way may run past an end, so this relies on the editor's selection wrapping there.
  const int down = (to - from + kParameterCount) % kParameterCount;
  const int up = kParameterCount - down;
  if (down == 0) return;
  const bool going_down = down <= up;
  for (int n = going_down ? down : up; n > 0; --n)
    presses_.push_back(going_down ? pc::PcKey::kDown : pc::PcKey::kUp);
}

void KeyFeeder::plan_value(int entry, int from, int to) {
  const Parameter& p = kParameters[static_cast<std::size_t>(entry)];
  // The clamp keeps the presses to those that change something: with a maximum of 360, ten steps
  // up from 358 become two presses of Right.
  to = std::clamp(to, static_cast<int>(p.min), static_cast<int>(p.max));
  for (int v = from; v < to; ++v) presses_.push_back(pc::PcKey::kRight);
  for (int v = from; v > to; --v) presses_.push_back(pc::PcKey::kLeft);
}

}  // namespace host
