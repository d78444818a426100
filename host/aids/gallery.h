// The gallery's effects (host/core/presets.h) and the surprise draws
// (host/core/surprise.h) as a front end steps through them: which effect
// comes next, the values to set, and the name to show. An effect is named
// from the moment it is chosen while the values are on their way to it, and
// as long as the editor shows its values; the first edit after they arrived
// ends the name. The values go to the editor as one change of the one queue
// of keys (host/aids/edit_aids.h: set_all); nothing here knows a front end.
//
//   PgDn:        if (const Preset* p = gallery.step(+1)) aids.set_all(p->values, shown);
//   R:           aids.set_all(gallery.surprise(), shown);
//   each frame:  gallery.observe(shown.values); title shows gallery.shown_name()
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "host/core/surprise.h"

namespace host {

// The name a surprise is shown by.
inline constexpr const char* kSurpriseName = "surprise";

class Gallery {
 public:
  Gallery(std::vector<Preset> presets, std::uint64_t seed);

  const std::vector<Preset>& presets() const { return presets_; }

  // The effect `by` (+1 or -1) from the one chosen last, wrapping at the ends; with none
  // chosen yet, +1 gives the first and -1 the last. Null when the gallery is empty.
  const Preset* step(int by);
  // The effect at `index` of the list; null past its end.
  const Preset* choose(std::size_t index);
  // The next draw's values.
  ParameterValues surprise();

  // What the editor shows at a frame.
  void observe(const ParameterValues& shown);
  // The name of the effect chosen last while it is shown; empty once edited, or before any.
  const std::string& shown_name() const { return name_; }
  // "figure eight (3 of 13)", or "surprise": what the notice says when one is chosen.
  std::string notice_of_choice() const;

 private:
  void aim(std::string name, const ParameterValues& values);

  std::vector<Preset> presets_;
  SurpriseDraws draws_;
  std::optional<std::size_t> at_;
  // The values the name belongs to, and whether the editor has shown them yet.
  std::string name_;
  ParameterValues aimed_{};
  bool arrived_ = false;
  bool surprise_ = false;
};

// `title` ("Morlevan — x start 1: 0") with the effect's name after the program's:
// "Morlevan — figure eight — x start 1: 0"; as it is when `effect` is empty.
std::string title_with_effect(std::string title, std::string_view effect);

}  // namespace host
