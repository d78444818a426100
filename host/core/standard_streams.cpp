#include "host/core/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Whether descriptor 1 was closed when the process started: a fact of the
// process, as its descriptors are, kept from the first call on.
bool g_output_was_closed = false;

}  // namespace

bool open_closed_standard_streams(std::string& error) {
  static const char* const kStreams[] = {"input", "output", "error"};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) g_output_was_closed = true;
    // The lowest free descriptor is taken, which is `fd`: the ones below it are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      const std::string why = opened < 0 ? std::strerror(errno) : "another descriptor was given";
      if (opened >= 0) ::close(opened);
      error =
          std::string("cannot open /dev/null for the closed standard ") + kStreams[fd] + ": " + why;
      return false;
    }
  }
  return true;
}

bool print_on_standard_output(std::string_view text, std::string& error) {
  if (g_output_was_closed) {
    error = "the standard output was closed when the program started";
    return false;
  }
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  if (written && flushed && !std::ferror(stdout)) return true;
  error = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace host
