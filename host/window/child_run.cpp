#include "host/window/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace host {

namespace {

// What is kept of the child's standard error: its end, where the reason of a failure is.
constexpr std::size_t kKeptErrorBytes = 4096;
// How long a child has to go after SIGTERM before SIGKILL ends it.
constexpr auto kTermGrace = std::chrono::seconds(2);

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child, between fork and exec, only async-signal-safe calls: the streams in place,
// every other descriptor of the window (its display's connection, its files) closed but
// `report`, the signals as a fresh program has them, then the program. A failed exec writes
// its errno to `report`.
[[noreturn]] void become(char* const* argv, int errors, int report) {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(errors, 2) < 0) {
    const int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
  }
  if (report > 3) close_range(3, static_cast<unsigned>(report) - 1, 0);
  close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
  execv(argv[0], argv);
  const int e = errno;
  (void)!write(report, &e, sizeof e);
  _exit(127);
}

}  // namespace

std::string ChildRun::Ended::describe() const {
  std::string what = signal != 0 ? "was ended by signal " + std::to_string(signal)
                                 : "exited with code " + std::to_string(exit_code);
  // Our program's messages start with its name, the cause first; another's last line.
  constexpr std::string_view kOurs = "morlevan: ";
  std::string reason;
  for (std::size_t at = 0; at < errors.size();) {
    std::size_t end = std::min(errors.find('\n', at), errors.size());
    std::string_view line(errors.data() + at, end - at);
    if (line.substr(0, kOurs.size()) == kOurs) {
      reason = line.substr(kOurs.size());
      break;
    }
    if (!line.empty()) reason = line;
    at = end + 1;
  }
  return reason.empty() ? what : what + ": " + reason;
}

std::optional<ChildRun> ChildRun::start(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    error = "no program to run";
    return std::nullopt;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  int errors[2], report[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(errno);
    close(errors[0]);
    close(errors[1]);
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) become(raw.data(), errors[1], report[1]);
  const int fork_errno = errno;
  close(errors[1]);
  close(report[1]);
  if (pid < 0) {
    close(errors[0]);
    close(report[0]);
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(fork_errno);
    return std::nullopt;
  }
  // The report closes at the exec (a few milliseconds) or brings the reason it failed.
  int exec_errno = 0;
  ssize_t got;
  do got = read(report[0], &exec_errno, sizeof exec_errno);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    waitpid(pid, nullptr, 0);
    close(errors[0]);
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(exec_errno);
    return std::nullopt;
  }
  fcntl(errors[0], F_SETFL, fcntl(errors[0], F_GETFL) | O_NONBLOCK);
  return ChildRun(pid, errors[0]);
}

ChildRun::ChildRun(ChildRun&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      errors_fd_(std::exchange(other.errors_fd_, -1)),
      errors_(std::move(other.errors_)) {}

ChildRun& ChildRun::operator=(ChildRun&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    errors_fd_ = std::exchange(other.errors_fd_, -1);
    errors_ = std::move(other.errors_);
  }
  return *this;
}

void ChildRun::read_errors() {
  if (errors_fd_ < 0) return;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(errors_fd_, buffer, sizeof buffer);
    if (n > 0) {
      errors_.append(buffer, static_cast<std::size_t>(n));
      if (errors_.size() > kKeptErrorBytes) errors_.erase(0, errors_.size() - kKeptErrorBytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) close_fd(errors_fd_);
    return;
  }
}

ChildRun::Ended ChildRun::ended(int status) {
  pid_ = -1;
  read_errors();
  close_fd(errors_fd_);
  Ended e;
  if (WIFSIGNALED(status))
    e.signal = WTERMSIG(status);
  else
    e.exit_code = WEXITSTATUS(status);
  e.errors = std::move(errors_);
  errors_.clear();
  return e;
}

std::optional<ChildRun::Ended> ChildRun::poll() {
  if (pid_ < 0) return std::nullopt;
  read_errors();
  int status = 0;
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == pid_) return ended(status);
  if (got < 0 && errno != EINTR) {
    // Reaped elsewhere, or never ours: nothing more to learn of it.
    pid_ = -1;
    close_fd(errors_fd_);
    Ended e;
    e.exit_code = 127;
    e.errors = "its end was lost: " + std::string(std::strerror(errno));
    return e;
  }
  return std::nullopt;
}

ChildRun::Ended ChildRun::wait() {
  for (;;) {
    if (std::optional<Ended> e = poll()) return std::move(*e);
    if (pid_ < 0) return Ended{127, 0, "no child"};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildRun::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kTermGrace;
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (got == 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  close_fd(errors_fd_);
}

}  // namespace host
