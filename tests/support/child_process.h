// Starting a program of ours as a child process, for the tests and the
// benchmarks that run the program as a user does: run to its end with what
// it wrote, or held while the test works with it and ended with its scope.
// Header-only and free of GoogleTest, so that the benchmarks can use it too.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace test_support {

// Starts `argv` (a path, or a name looked up on PATH) in `dir` (the current
// folder if empty), its standard output and error going to the files `out` and
// `err`, relative to that folder ("/dev/null" drops them). `prepare` runs in
// the child just before the program starts, its streams already in place
// (limits, environment, a stream closed). Returns the child's pid; a child
// that cannot start ends with code 127.
inline pid_t start_process(std::vector<std::string> argv, const std::filesystem::path& dir,
                           const std::string& out, const std::string& err,
                           const std::function<void()>& prepare = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
      std::freopen(err.c_str(), "w", stderr) == nullptr)
    _exit(127);
  if (prepare) prepare();
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  execvp(raw[0], raw.data());
  _exit(127);
}

// Waits for `pid` to end: its exit code, or 128 + the signal that ended it.
inline int wait_for_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a run of a program gave: its exit code (or 128 + the signal that ended
// it) and what it wrote on its standard output and error.
struct Ran {
  int exit_code = -1;
  std::string out, err;
};

// Waits for `pid`, started in `dir` with its output and error going to the
// files `out` and `err` there (start_process), to end: what it gave.
inline Ran finish_process(pid_t pid, const std::filesystem::path& dir,
                          const std::string& out = "stdout.txt",
                          const std::string& err = "stderr.txt") {
  Ran ran;
  ran.exit_code = wait_for_exit(pid);
  ran.out = read_file(dir / out);
  ran.err = read_file(dir / err);
  return ran;
}

// Runs `argv` in `dir` to its end (start_process, then finish_process).
inline Ran run_process(std::vector<std::string> argv, const std::filesystem::path& dir,
                       const std::string& out = "stdout.txt", const std::string& err = "stderr.txt",
                       const std::function<void()>& prepare = {}) {
  return finish_process(start_process(std::move(argv), dir, out, err, prepare), dir, out, err);
}

// A child process of ours, ended (if still running) when it goes out of scope.
// Run in `dir`, its output goes to stdout.txt and stderr.txt there (or the
// files named); without one, its output is dropped.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::filesystem::path& dir,
        const std::string& out = "stdout.txt", const std::string& err = "stderr.txt") {
    pid_ = start_process(std::move(argv), dir, dir.empty() ? "/dev/null" : out,
                         dir.empty() ? "/dev/null" : err);
  }
  ~Child() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void send(int signal) { kill(pid_, signal); }

  // The exit code once the child has ended within `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_ && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

}  // namespace test_support
