#include "host/run/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

bool open_closed_standard_streams(std::string& error) {
  static const char* const kStreams[] = {"input", "output", "error"};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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

}  // namespace host
