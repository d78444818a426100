// A virtual X server (Xvfb) on a free display, for the tests and benchmarks
// that open the window. Header-only and free of GoogleTest, as child_process.h.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace test_support {

class XServer {
 public:
  // `screen` is "WIDTHxHEIGHTxDEPTH". The server picks a free display and
  // writes its number to our pipe.
  explicit XServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = start_process(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        {}, "/dev/null", "/dev/null");
    close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number_ += c;
    }
    close(fds[0]);
  }
  // SIGTERM: the server removes its own lock file and socket as it goes.
  ~XServer() {
    if (running()) end(SIGTERM);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool started() const { return !number_.empty(); }
  std::string display() const { return ":" + number_; }
  pid_t pid() const { return pid_; }

  // Ends the server with `signal` and waits (up to 10 seconds) until it is
  // gone; after a SIGKILL its lock file and socket are left for us to remove,
  // but only while the lock still names it: a server started since by another
  // test may already have taken over the stale lock, and its files are its own.
  void end(int signal) {
    if (!running()) return;
    kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    const pid_t ended = pid_;
    pid_ = -1;
    if (lock_holder() != ended) return;
    std::error_code ignored;
    std::filesystem::remove("/tmp/.X11-unix/X" + number_, ignored);
    std::filesystem::remove(lock_file(), ignored);
  }

 private:
  bool running() const { return pid_ > 0; }
  std::string lock_file() const { return "/tmp/.X" + number_ + "-lock"; }
  // The process the display's lock file names (the server writes its pid as
  // text), or -1 when there is none.
  pid_t lock_holder() const {
    std::ifstream in(lock_file());
    long pid = -1;
    return in >> pid ? static_cast<pid_t>(pid) : -1;
  }

  pid_t pid_ = -1;
  std::string number_;
};

}  // namespace test_support
