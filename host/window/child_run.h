// A program run as a child process beside the window: started with execv and
// an argument vector (no shell reads it), its standard input and output
// /dev/null, its standard error kept for the message of a failed run. The
// window looks at it once a frame without waiting (poll()); a child still
// running when its ChildRun goes is ended (SIGTERM, the program's own way out,
// then SIGKILL if it does not go) and reaped.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

class ChildRun {
 public:
  // How the child ended.
  struct Ended {
    int exit_code = 0;   // when it exited
    int signal = 0;      // when a signal ended it (then exit_code is 0)
    std::string errors;  // what it wrote on its standard error
    bool ok() const { return signal == 0 && exit_code == 0; }
    // "exited with code 1" or "was ended by signal 9", and why: the first of its errors
    // that our program wrote (they start "morlevan: "), else the last line.
    std::string describe() const;
  };

  // Starts `argv` (argv[0] an absolute path); none, with the reason naming the program, in
  // `error` when it cannot start.
  static std::optional<ChildRun> start(const std::vector<std::string>& argv, std::string& error);

  ChildRun(ChildRun&& other) noexcept;
  ChildRun& operator=(ChildRun&& other) noexcept;
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;
  ~ChildRun() { stop(); }

  pid_t pid() const { return pid_; }
  // Without waiting: how it ended, once it has (then the child is reaped).
  std::optional<Ended> poll();
  // Waits until it ends.
  Ended wait();
  // Ends it if it still runs, and reaps it.
  void stop();

 private:
  ChildRun(pid_t pid, int errors) : pid_(pid), errors_fd_(errors) {}
  void read_errors();
  Ended ended(int status);

  pid_t pid_ = -1;
  int errors_fd_ = -1;  // the read end of the child's standard error, non-blocking
  std::string errors_;
};

}  // namespace host
