#include "host/aids/edit_aids.h"

namespace host {

void EditAids::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                             const Shown& shown) {
  if (feeder_.replaying())
    history_.follow(shown.values);
  else
    history_.observe(shown.values, frame);
  feeder_.frame_started(keyboard, now, state_of(shown),
                        [&](KeyFeeder::Replay which) { return replay_step(which, shown); });
}

bool EditAids::typed(pc::PcKey key, bool modified, const Shown& shown) {
  if (shown.paused || shown.closing) {
    typing_.abandon();
    return false;
  }
  const ValueTyping::Outcome outcome = typing_.key(key, modified);
  if (outcome == ValueTyping::Outcome::kSet) feeder_.set(typing_.value());
  return outcome != ValueTyping::Outcome::kPassed;
}

std::optional<KeyFeeder::Target> EditAids::replay_step(KeyFeeder::Replay which,
                                                       const Shown& shown) {
  if (shown.closing) return std::nullopt;
  const bool undo = which == KeyFeeder::Replay::kUndo;
  const std::optional<EditHistory::Step> step = undo ? history_.undo() : history_.redo();
  if (!step) {
    replay_notice_ = undo ? "nothing to undo" : "nothing to redo";
    return std::nullopt;
  }
  // The change just taken back is the last of those undone; the one redone, of those done.
  const std::vector<EditHistory::Change>& moved = undo ? history_.undone() : history_.changes();
  replay_notice_ = replay_words(which, moved.back());
  return KeyFeeder::Target{step->entry, step->value};
}

std::string EditAids::replay_words(KeyFeeder::Replay which, const EditHistory::Change& change) {
  const bool undo = which == KeyFeeder::Replay::kUndo;
  const std::int16_t from = undo ? change.after : change.before;
  const std::int16_t to = undo ? change.before : change.after;
  return std::string(undo ? "undo: " : "redo: ") +
         std::string(kParameters[static_cast<std::size_t>(change.entry)].name) + " " +
         std::to_string(from) + " -> " + std::to_string(to);
}

std::string EditAids::typing_notice() const {
  return typing_.active() ? "set to " + typing_.text() + "_ (Enter)" : std::string();
}

}  // namespace host
