/*
 * Connects the key queue, the typing of values and the undo history. Each frame the history first
 * takes in the values shown, then the queue runs and may call back for the numbers of an undo or
 * redo. Typed values enter the same queue, so they keep their place among other changes.
 */
#include "host/aids/edit_aids.h"

#include <algorithm>

namespace host {

void EditAids::frame_started(pc::Keyboard& keyboard, pc::Picoseconds now, std::uint64_t frame,
                             const Shown& shown) {
  // Values moved by a replay are already in the history; observing them would record them as new
  // changes and clear what can be redone.
  if (feeder_.replaying())
    history_.follow(shown.values);
  else
    history_.observe(shown.values, frame, feeder_.setting_many());
  feeder_.frame_started(keyboard, now, state_of(shown),
                        [&](KeyFeeder::Replay which) { return replay_step(which, shown); });
}

bool EditAids::typed(pc::PcKey key, bool modified, const Shown& shown) {
  if (shown.paused || shown.closing) {
    // Dropping the half-typed value here keeps its digits from joining ones typed after the pause.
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
  const bool undo = which == KeyFeeder::Replay::kUndo;
  for (const EditHistory::Step& step : undo ? history_.undo() : history_.redo())
    targets.push_back({step.entry, step.value});
  if (targets.empty()) {
    replay_notice_ = undo ? "nothing to undo" : "nothing to redo";
    return targets;
  }
  // The changes just taken back are the last of those undone; those redone, of those done.
  const std::vector<EditHistory::Change>& moved = undo ? history_.undone() : history_.changes();
  // Each target moved one change to the end of this list, so the last targets.size() entries are
  // this replay's; the min keeps last() within the list.
  replay_notice_ =
      replay_words(which, std::span(moved).last(std::min(targets.size(), moved.size())));
  return targets;
}

std::string EditAids::replay_words(KeyFeeder::Replay which,
                                   std::span<const EditHistory::Change> changes) {
  const bool undo = which == KeyFeeder::Replay::kUndo;
  std::string words = undo ? "undo: " : "redo: ";
  // A preset or a surprise sets many numbers at once: their count says enough.
  if (changes.size() != 1) return words + std::to_string(changes.size()) + " values";
  const EditHistory::Change& change = changes.front();
  // An undo runs the change backwards: one recorded as 15 to 60 reads "60 -> 15", and its redo "15
  // -> 60".
  const std::int16_t from = undo ? change.after : change.before;
  const std::int16_t to = undo ? change.before : change.after;
  return words + std::string(kParameters[static_cast<std::size_t>(change.entry)].name) + " " +
         std::to_string(from) + " -> " + std::to_string(to);
}

std::string EditAids::typing_notice() const {
  return typing_.active() ? "set to " + typing_.text() + "_ (Enter)" : std::string();
}

}  // namespace host
