#include "host/aids/edit_aids.h"

namespace host {

void EditAids::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                             const Shown& shown) {
  if (feeder_.replaying())
    history_.follow(shown.values);
  else
    history_.observe(shown.values, frame, feeder_.setting_many());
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

std::vector<KeyFeeder::Target> EditAids::replay_step(KeyFeeder::Replay which, const Shown& shown) {
  std::vector<KeyFeeder::Target> targets;
  if (shown.closing) return targets;
  for (const EditHistory::Step& step :
       which == KeyFeeder::Replay::kUndo ? history_.undo() : history_.redo())
    targets.push_back({step.entry, step.value});
  return targets;
}

std::string EditAids::typing_notice() const {
  return typing_.active() ? "set to " + typing_.text() + "_ (Enter)" : std::string();
}

}  // namespace host
