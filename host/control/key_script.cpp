/*
 * Turns a text of blank-separated entries into key events in the order of their frames, and reads
 * frame numbers. parse_key_script() cuts each entry at its colons, checks its parts, and collects
 * presses and releases marked with the entry they come from. Once the whole text is read,
 * press_and_release_in_order() uses those marks to settle presses of one key that overlap.
 */
#include "host/control/key_script.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "host/keys/key_names.h"

namespace host {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Empty parts are kept, so there is one part more than there are separators: "10::up" gives three,
// the middle one empty, and an empty text gives one.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// An entry's frame leaves room for the release two frames later.
constexpr std::uint64_t kMaxEntryFrame = std::numeric_limits<std::uint64_t>::max() - kTapFrames;

// An event of the script with the entry it comes from: a tap's release only
// releases the press of its own entry.
struct OwnedEvent {
  ScriptedKey event;
  std::size_t entry;
  bool explicit_up;
};

// The events in the order they happen, each press of a key that is still down
// preceded by its release, and releases of presses already released dropped.
std::vector<ScriptedKey> press_and_release_in_order(std::vector<OwnedEvent> owned) {
  // Entries need not be written in the order of their frames. The sort is stable, so events of one
  // frame keep the order of the script.
  std::stable_sort(owned.begin(), owned.end(), [](const OwnedEvent& a, const OwnedEvent& b) {
    return a.event.frame < b.event.frame;
  });
  std::map<pc::PcKey, std::size_t> held;  // key -> the entry whose press holds it
  std::vector<ScriptedKey> events;
  for (const OwnedEvent& o : owned) {
    const ScriptedKey& e = o.event;
    auto it = held.find(e.key);
    if (e.down) {
      if (it != held.end()) events.push_back({e.frame, e.key, false});
      events.push_back(e);
      // The newest press owns the key. Taps of one key at frames 10 and 11 give down at 10, up and
      // down at 11, and up at 13; the first tap's release at 12 is dropped, as it would cut the
      // second short.
      held[e.key] = o.entry;
    } else if (o.explicit_up || (it != held.end() && it->second == o.entry)) {
      // An explicit up goes out even when no press is recorded. It ends a press of any entry, so a
      // tap's own later release finds nothing held and is dropped.
      events.push_back(e);
      if (it != held.end()) held.erase(it);
    }
  }
  return events;
}

}  // namespace

// The first bad entry ends the parse: `error` quotes it with the reason, and nothing of the
// entries before it is returned. On success `error` is left as it was; a text that is empty or all
// blanks gives a script without events.
std::optional<KeyScript> parse_key_script(std::string_view script, std::string& error) {
  KeyScript result;
  std::vector<OwnedEvent> owned;
  std::size_t i = 0;
  while (i < script.size()) {
    if (is_space(script[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < script.size() && !is_space(script[end])) ++end;
    std::string_view entry = script.substr(i, end - i);
    i = end;

    auto refuse = [&](const std::string& why) {
      error = "bad key script entry '" + std::string(entry) + "': " + why;
      return std::nullopt;
    };
    std::vector<std::string_view> parts = split(entry, ':');
    if (parts.size() < 2 || parts.size() > 3)
      return refuse("expected FRAME:KEY, FRAME:KEY:down or FRAME:KEY:up");
    std::uint64_t frame = 0;
    if (FrameNumberError bad = parse_frame_number(parts[0], kMaxEntryFrame, frame);
        bad != FrameNumberError::kNone)
      return refuse("the frame is " + frame_number_problem(bad, kMaxEntryFrame));
    std::optional<pc::PcKey> key = key_from_name(parts[1]);
    if (!key) return refuse("unknown key (--list-keys shows the names)");
    // The place this entry takes in result.entries once it is added below; it marks the entry's
    // events as its own.
    std::size_t index = result.entries.size();
    if (parts.size() == 2) {
      owned.push_back({{frame, *key, true}, index, false});
      owned.push_back({{frame + kTapFrames, *key, false}, index, false});
    } else if (parts[2] == "down") {
      // No release is added for it: without a later up or press of the same key, the key is still
      // down when the script ends.
      owned.push_back({{frame, *key, true}, index, false});
    } else if (parts[2] == "up") {
      owned.push_back({{frame, *key, false}, index, true});
    } else {
      return refuse("the action must be 'down' or 'up'");
    }
    result.entries.push_back({std::string(entry), frame});
  }
  result.events = press_and_release_in_order(std::move(owned));
  return result;
}

FrameNumberError parse_frame_number(std::string_view text, std::uint64_t max,
                                    std::uint64_t& frame) {
  // Looking at the characters first makes the answer depend on the form before the size: "-1" and
  // a long run of digits ending in a letter are not numbers, and only pure digits can be too
  // large. `frame` is written only on success.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return FrameNumberError::kNotANumber;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && value > max))
    return FrameNumberError::kTooLarge;
  if (ec != std::errc() || end != text.data() + text.size()) return FrameNumberError::kNotANumber;
  frame = value;
  return FrameNumberError::kNone;
}

std::string frame_number_problem(FrameNumberError error, std::uint64_t max) {
  if (error == FrameNumberError::kTooLarge)
    return "too large (at most " + std::to_string(max) + ")";
  return "not a number";
}

}  // namespace host
