// The key script of a run: physical keys going down and up at the start of
// given frames, so that a run without a window is driven in virtual time.
//
// The script is a whitespace-separated list of entries FRAME:KEY (a tap: down
// at the start of FRAME, up at the start of FRAME + 2), FRAME:KEY:down and
// FRAME:KEY:up. A press of a key that is still down from an earlier entry
// releases it first (break, then make), so every press reaches the program;
// the earlier tap's own release is then dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace host {

struct ScriptedKey {
  std::uint64_t frame = 0;
  pc::PcKey key = pc::PcKey::kEscape;
  bool down = true;

  bool operator==(const ScriptedKey&) const = default;
};

// One entry of the script as written, and the frame it names.
struct ScriptEntry {
  std::string text;
  std::uint64_t frame = 0;
};

// Frames between the press and the release of a FRAME:KEY entry.
inline constexpr std::uint64_t kTapFrames = 2;

struct KeyScript {
  // Ordered by frame; events of one frame keep the order of the script.
  std::vector<ScriptedKey> events;
  // The entries in the order of the script.
  std::vector<ScriptEntry> entries;
};

// None, with the reason naming the bad entry in `error`, when an entry is refused.
std::optional<KeyScript> parse_key_script(std::string_view script, std::string& error);

// Reading a frame number, of --frames or of a script entry: decimal digits
// only, at most `max`.
enum class FrameNumberError { kNone, kNotANumber, kTooLarge };
FrameNumberError parse_frame_number(std::string_view text, std::uint64_t max, std::uint64_t& frame);
// "not a number" or "too large (at most MAX)", for messages.
std::string frame_number_problem(FrameNumberError error, std::uint64_t max);

}  // namespace host
