// Where the program keeps what it remembers between runs, as the XDG base
// directory rules say: the window's settings under $XDG_CONFIG_HOME (by
// default ~/.config), the values of the last run under $XDG_STATE_HOME (by
// default ~/.local/state), each in a folder "morlevan". A variable that is
// unset, empty or not an absolute path is ignored, as the rules ask.
#pragma once

#include <optional>
#include <string>

namespace host {

// "<config home>/morlevan/<name>"; none, with the reason in `error`, when no
// home folder is known, or the one known does not exist.
std::optional<std::string> config_file_path(const std::string& name, std::string& error);
// "<state home>/morlevan/<name>"; as config_file_path.
std::optional<std::string> state_file_path(const std::string& name, std::string& error);
// Creates the folders above `path` that are missing (mode 0700), but never
// the home folder or one in a missing home folder; false with the reason,
// naming the folder, in `error`.
bool make_parent_folders(const std::string& path, std::string& error);

}  // namespace host
