// A real window manager (openbox) on a test's X server, for the tests that
// see the window as a desktop shows it. Header-only and free of GoogleTest,
// as x_server.h.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace test_support {

class WindowManager {
 public:
  // Starts openbox on `display` and waits (up to 10 seconds) until it holds the screen:
  // it names its check window on the root window, as it takes the screen over.
  explicit WindowManager(const std::string& display) {
    pid_ = start_process({"openbox", "--sm-disable"}, {}, "/dev/null", "/dev/null",
                         [display] { setenv("DISPLAY", display.c_str(), 1); });
    const std::string look = "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds_screen_ && std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      holds_screen_ = output_of(look).find("window id #") != std::string::npos;
      if (!holds_screen_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool holds_screen() const { return holds_screen_; }

 private:
  static std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
      pclose(p);
    }
    return out;
  }

  pid_t pid_ = -1;
  bool holds_screen_ = false;
};

}  // namespace test_support
