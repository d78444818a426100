/*
 * Turns a script of entries separated by white space into key events in frame order. Each entry is
 * cut at its colons, its frame and key name are checked, and it then adds one event or, with no
 * action given, a press and a release. The first bad entry throws away the events gathered so far
 * and leaves only the error, so a caller gets the whole script or none of it. An empty or blank
 * script gives no events and no error.
 */
#include "host/key_script.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "host/key_names.h"

namespace host {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Empty parts are kept, so there is one part more than there are separators: "5:" gives "5" and
// "", and the empty key name is then refused as unknown.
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

// A frame number: decimal digits only, and room left for the release two frames later.
bool parse_frame(std::string_view text, std::uint64_t& frame) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // A number past 64 bits comes back as an error code here, not as a wrapped value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), frame);
  return ec == std::errc() && end == text.data() + text.size() &&
         frame <= std::numeric_limits<std::uint64_t>::max() - kTapFrames;
}

}  // namespace

KeyScript parse_key_script(std::string_view script) {
  KeyScript result;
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
      result.events.clear();
      result.error = "bad key script entry '" + std::string(entry) + "': " + why;
      return result;
    };
    std::vector<std::string_view> parts = split(entry, ':');
    if (parts.size() < 2 || parts.size() > 3)
      return refuse("expected FRAME:KEY, FRAME:KEY:down or FRAME:KEY:up");
    std::uint64_t frame = 0;
    if (!parse_frame(parts[0], frame)) return refuse("the frame is not a number");
    std::optional<pc::PcKey> key = key_from_name(parts[1]);
    if (!key) return refuse("unknown key (--list-keys shows the names)");
    if (parts.size() == 2) {
      result.events.push_back({frame, *key, true});
      result.events.push_back({frame + kTapFrames, *key, false});
    } else if (parts[2] == "down") {
      result.events.push_back({frame, *key, true});
    } else if (parts[2] == "up") {
      result.events.push_back({frame, *key, false});
    } else {
      return refuse("the action must be 'down' or 'up'");
    }
  }
  // Entries may come in any order, and a tap's release may fall after later entries. The sort has
  // to be stable: "5:a:down 5:a:up" has both events on frame 5 and must stay down, then up.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  return result;
}

}  // namespace host
