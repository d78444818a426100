// What the help shows, in the window (drawn over the picture) and on the web
// page (as text beside it): each of the 13 numbers by name, the selected one
// with its range, and the keys with what they do.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace host {

struct KeyLine {
  std::string_view keys, action;
  // The web page's words, where they differ (empty: the same).
  std::string_view page_keys = {}, page_action = {};

  std::string_view keys_on_page() const { return page_keys.empty() ? keys : page_keys; }
  std::string_view action_on_page() const { return page_action.empty() ? action : page_action; }
};

inline constexpr std::array<KeyLine, 16> kKeyLines = {{
    {"Up, Down", "select a number"},
    {"Left, Right", "change it by 1"},
    {"keypad 8 2 4 6", "as the arrows"},
    {"Shift+Left, Right", "change it by 10"},
    {"click, wheel", "select, change"},
    {"0-9, Enter", "type a value"},
    {"Escape", "cancel, or end"},
    {"Ctrl+Z, Ctrl+Y", "undo, redo"},
    {"Ctrl+Shift+Z", "redo"},
    {"F1", "show or hide this"},
    {"F2", "save the values"},
    {"Pause, Alt+Pause", "pause, go on"},
    {". or F11", "one frame, paused", ".", {}},
    {"Ctrl+F5", "screenshot"},
    {"Ctrl+Alt/Shift+F5", "record a GIF, stop", {}, "record a WebM video, stop"},
    {"Alt+Enter", "fullscreen"},
}};

// The range of entry `i` (0 to 12): "0-360".
std::string range_of(int i);
// The name of entry `i`, followed by its range when it is the selected one.
std::string entry_label(int i, bool selected);

}  // namespace host
