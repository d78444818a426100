/*
 * Passes each frame's values to the history and turns typed keys and undo or redo steps into
 * feeder presses, with replaying_ deciding how the history takes them.
 */
#include "host/aids/edit_aids.h"

namespace host {

void EditAids::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                             const ParameterValues& values) {
  // Cleared before the values are passed on, so the first frame that finds the feeder idle is
  // observed again.
  if (replaying_ && feeder_.idle()) replaying_ = false;
  if (replaying_)
    history_.follow(values);
  else
    history_.observe(values, frame);
  feeder_.frame_started(keyboard, now);
}

bool EditAids::typed(pc::PcKey key, bool modified, const Shown& shown) {
  if (shown.paused || shown.closing) {
    // Typing under way is given up, and the key is left to the front end.
    typing_.abandon();
    return false;
  }
  const ValueTyping::Outcome outcome = typing_.key(key, modified);
  if (outcome == ValueTyping::Outcome::kSet) feeder_.set(typing_.value(), state_of(shown));
  return outcome != ValueTyping::Outcome::kPassed;
}

void EditAids::replay(const std::optional<EditHistory::Step>& step, const Shown& shown) {
  if (!step) return;
  replaying_ = true;
  feeder_.select(step->entry, state_of(shown));
  feeder_.set(step->value, state_of(shown));
}

std::string EditAids::typing_notice() const {
  return typing_.active() ? "set to " + typing_.text() + "_ (Enter)" : std::string();
}

}  // namespace host
