// The program's window as another client of the X server sees and drives it,
// for the tests and benchmarks that open it: found, focused, its title read
// and a person's keys typed through xdotool; closed as a window manager
// closes it, destroyed in a frame of another client's, its size hints read
// and its pixels grabbed through the X library, loaded at run time so that
// only those who call them need it. The xdotool helpers are inline and free
// of GoogleTest, so that the benchmarks can use them without linking the
// test support library.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Whether `program` is an executable file in one of PATH's folders.
inline bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string dirs = path;
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// What a short command (xdotool, xprop) writes on its standard output, without the line
// break at its end; empty on failure.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The id of the program's window once it is there (up to 10 seconds); empty if none came.
inline std::string find_window() {
  return command_output(
      "timeout 10 xdotool search --sync --name '^Morlevan' 2>/dev/null | head -1");
}

// Gives `window` the keyboard focus and waits until it has it.
inline void focus_window(const std::string& window) {
  command_output("xdotool windowfocus --sync " + window);
}

inline std::string window_title(const std::string& window) {
  return command_output("xdotool getwindowname " + window);
}

// Waits (a loaded machine may need some time) for the title to become `expected`: the
// last title seen.
inline std::string wait_for_title(const std::string& window, const std::string& expected) {
  std::string title;
  for (int i = 0; i < 100; ++i) {
    title = window_title(window);
    if (title == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return title;
}

// Keys as a person types them, as one xdotool command of steps: "down:KEY", "up:KEY" and
// "wait:MS".
inline std::string xdotool_steps(const std::vector<std::string>& steps) {
  std::string command = "xdotool";
  for (const std::string& step : steps) {
    const std::size_t colon = step.find(':');
    const std::string what = step.substr(0, colon), arg = step.substr(colon + 1);
    if (what == "down") command += " keydown " + arg;
    if (what == "up") command += " keyup " + arg;
    if (what == "wait") command += " sleep " + std::to_string(std::stod(arg) / 1000);
  }
  return command;
}

// Taps of `keys` ("shift+Right" holds Shift), each held `hold_ms`, `apart_ms` from one down to
// the next.
inline std::vector<std::string> taps(const std::vector<std::string>& keys, int hold_ms,
                                     int apart_ms) {
  std::vector<std::string> steps;
  for (const std::string& key : keys) {
    const bool shift = key.rfind("shift+", 0) == 0;
    const std::string name = shift ? key.substr(6) : key;
    if (shift) steps.push_back("down:shift");
    steps.insert(steps.end(), {"down:" + name, "wait:" + std::to_string(hold_ms), "up:" + name});
    if (shift) steps.push_back("up:shift");
    steps.push_back("wait:" + std::to_string(apart_ms - hold_ms));
  }
  return steps;
}

// A picture as the X server holds it, 0xRRGGBB.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Shot&) const = default;
  // How many pixels of `colour` there are in [x0, x1) x [y0, y1).
  int count(std::uint32_t colour, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += at(x, y) == colour;
    return n;
  }
};

// Whether the X library can be loaded (and this build knows its headers): without it the
// functions below do nothing and say so.
bool x_library_loadable();

// Asks `window` to close, as a window manager does (WM_DELETE_WINDOW); whether it was sent.
bool close_window(const std::string& display_name, unsigned long window);

// As a reparenting window manager's kill of a window: the window is put in a frame of
// another client's, and the frame is destroyed with the window in it. The window is then
// destroyed without being unmapped itself. Whether it was done.
bool destroy_in_a_frame(const std::string& display_name, unsigned long window);

// The least and the largest size a window asks window managers for (WM_NORMAL_HINTS):
// {min width, min height, max width, max height}, or none if it asks for neither.
std::optional<std::vector<int>> size_limits(const std::string& display_name, unsigned long window);

// The window's pixels as the X server has them (what a screen grab shows).
std::optional<Shot> grab(const std::string& display_name, unsigned long window);

}  // namespace test_support
