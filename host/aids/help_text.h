// What the help shows, in the window (drawn over the picture) and on the web
// page (as text beside it), and what --help says of the keys: each of the 13
// numbers by name, the selected one with its range, and the keys with what
// they do: first the editor's own keys and the aids', then each command of
// the front ends (host/aids/commands.h) by its entry there.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct KeyLine {
  std::string_view keys, action;
  // The web page's words, where they differ (empty: the same).
  std::string_view page_keys = {}, page_action = {};

  std::string_view keys_on_page() const { return page_keys.empty() ? keys : page_keys; }
  std::string_view action_on_page() const { return page_action.empty() ? action : page_action; }
};

// The keys that are the editor's own, and those the editing aids take before
// the commands: selecting, clicks and the wheel, typing a value, Escape.
inline constexpr std::array<KeyLine, 6> kEditorKeyLines = {{
    {"Up, Down", "select a number"},
    {"Left, Right", "change it by 1"},
    {"keypad 8 2 4 6", "as the arrows"},
    {"click, wheel", "select, change"},
    {"0-9, Enter", "type a value"},
    {"Escape", "cancel, or end"},
}};

// Every line of the help: the editor's keys, then the commands'.
std::vector<KeyLine> key_lines();

// The range of entry `i` (0 to 12): "0-360".
std::string range_of(int i);
// The name of entry `i`, followed by its range when it is the selected one.
std::string entry_label(int i, bool selected);

}  // namespace host
