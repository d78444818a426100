/*
 * Keeps a place in a list of presets and a name that follows what the editor shows. step() works
 * out an index and leaves the rest to choose(); choose() and surprise() both end in aim(), which
 * sets the name and the values that observe() compares with each frame.
 */
#include "host/aids/gallery.h"

#include <utility>

namespace host {

Gallery::Gallery(std::vector<Preset> presets, std::uint64_t seed)
    : presets_(std::move(presets)), draws_(seed) {}

const Preset* Gallery::step(int by) {
  if (presets_.empty()) return nullptr;
  const std::size_t count = presets_.size();
  std::size_t next = 0;
  // A surprise leaves at_ alone, so a step after one goes on from the last preset. Adding count
  // first keeps the unsigned index from going below zero: with 13 presets, -1 from index 0 gives
  // (0 + 13 - 1) % 13 = 12.
  if (at_)
    next = by < 0 ? (*at_ + count - 1) % count : (*at_ + 1) % count;
  else
    next = by < 0 ? count - 1 : 0;
  return choose(next);
}

const Preset* Gallery::choose(std::size_t index) {
  if (index >= presets_.size()) return nullptr;
  at_ = index;
  surprise_ = false;
  aim(presets_[index].name, presets_[index].values);
  return &presets_[index];
}

ParameterValues Gallery::surprise() {
  const ParameterValues values = draws_.next();
  surprise_ = true;
  aim(kSurpriseName, values);
  return values;
}

void Gallery::aim(std::string name, const ParameterValues& values) {
  name_ = std::move(name);
  aimed_ = values;
  arrived_ = false;
}

void Gallery::observe(const ParameterValues& shown) {
  if (name_.empty()) return;
  if (shown == aimed_)
    arrived_ = true;
  else if (arrived_)
    name_.clear();
}

std::string Gallery::notice_of_choice() const {
  if (surprise_ || !at_) return kSurpriseName;
  return presets_[*at_].name + " (" + std::to_string(*at_ + 1) + " of " +
         std::to_string(presets_.size()) + ")";
}

std::string title_with_effect(std::string title, std::string_view effect) {
  static constexpr std::string_view kProgram = "Morlevan";
  if (effect.empty() || !title.starts_with(kProgram)) return title;
  return std::string(kProgram) + " \u2014 " + std::string(effect) + title.substr(kProgram.size());
}

}  // namespace host
