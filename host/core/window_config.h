// The window's settings kept between runs, in
// $XDG_CONFIG_HOME/morlevan/window.conf: its size and position when not in
// fullscreen, and whether it was in fullscreen, one "name value" a line:
//
//   # Morlevan's window, written when the window closes
//   width 960
//   height 720
//   x 32
//   y 24
//   fullscreen 0
//
// The position may be left out (the window is then centred). A file that is
// damaged in any way is ignored as a whole, with one warning, and is not
// written over: it may be one that was edited by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct WindowConfig {
  int width = 0, height = 0;
  std::optional<int> x, y;
  bool fullscreen = false;
  bool operator==(const WindowConfig&) const = default;
};

inline constexpr int kMaxWindowSide = 32768;
inline constexpr std::size_t kMaxWindowConfigBytes = 4096;

std::string window_config_text(const WindowConfig& config);
// False with the line and what is wrong there in `why`.
bool parse_window_config(std::string_view text, WindowConfig& config, std::string& why);
// The settings in `path`; none when it does not exist, or, with one line
// naming the file and the fault in `warning`, when it cannot be used.
std::optional<WindowConfig> read_window_config(const std::string& path, std::string& warning);
// Writes `path` (and the folders above it) atomically; false with the reason in `error`.
bool write_window_config(const std::string& path, const WindowConfig& config, std::string& error);

}  // namespace host
