#include "host/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // The buffer grows a chunk at a time as the file is read, so a small file
  // costs a small buffer, not one of the largest size taken.
  constexpr std::size_t kChunkBytes = 64 * 1024;
  text.clear();
  while (text.size() <= max_bytes) {
    const std::size_t had = text.size();
    const std::size_t room = std::min(kChunkBytes, max_bytes + 1 - had);
    text.resize(had + room);
    const ssize_t n = ::read(fd, text.data() + had, room);
    const int failed = n < 0 ? errno : 0;
    text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (failed == EINTR) continue;
    if (failed != 0) {
      text.clear();
      return failed;
    }
    if (n == 0) break;
  }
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
