#include "host/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

ReadResult read_capped_file(const std::string& path, std::size_t max_bytes, std::string& text,
                            std::string& error) {
  text.clear();
  // O_NONBLOCK: opening a pipe must not wait for a writer; a regular file ignores it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return ReadResult::kFailed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    ::close(fd);
    return ReadResult::kFailed;
  }
  if (int failed = read_capped(fd, max_bytes, text); failed != 0) {
    error = "cannot read " + path + ": " + std::strerror(failed);
    ::close(fd);
    return ReadResult::kFailed;
  }
  ::close(fd);
  return text.size() > max_bytes ? ReadResult::kTooLarge : ReadResult::kRead;
}

int read_capped(int fd, std::size_t max_bytes, std::string& text) {
  text.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.clear();
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return 0;
}

std::size_t first_binary_byte(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return i;
  }
  return std::string_view::npos;
}

}  // namespace host
