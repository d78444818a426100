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
  const std::optional<EditHistory::Step> step =
      which == KeyFeeder::Replay::kUndo ? history_.undo() : history_.redo();
  if (!step) return std::nullopt;
  return KeyFeeder::Target{step->entry, step->value};
}

std::string EditAids::typing_notice() const {
  return typing_.active() ? "set to " + typing_.text() + "_ (Enter)" : std::string();
}

}  // namespace host
