/*
 * Claims a numbered name by creating its file empty, and remembers the file's device and inode
 * with the name. Those two let release recognise the very file it made before removing it. The
 * claimed flag says who still owes that removal: keep and a move clear it, and release acts only
 * while it is set.
 */
#include "host/window/numbered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

namespace {

std::string numbered(const std::string& prefix, int n, const std::string& suffix) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", n);
  return prefix + number + suffix;
}

}  // namespace

std::optional<NumberedFile> NumberedFile::claim(const std::string& prefix,
                                                const std::string& suffix, std::string& error) {
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    std::string name = numbered(prefix, n, suffix);
    // O_EXCL fails on any existing name, a dangling symbolic link too: writing through one
    // would create its target. 0666 less the umask, as the written file gets.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      // Only a taken name moves on to the next number; another error, such as a missing folder,
      // ends the search at once.
      if (errno == EEXIST) continue;
      error = "cannot create " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    struct stat made {};
    int stat_result = ::fstat(fd, &made);
    // Saved first, as close may overwrite errno.
    int stat_errno = errno;
    ::close(fd);
    if (stat_result != 0) {
      ::unlink(name.c_str());
      error = "cannot create " + name + ": " + std::strerror(stat_errno);
      return std::nullopt;
    }
    return NumberedFile(std::move(name), made.st_dev, made.st_ino);
  }
  error = "no free name left: " + numbered(prefix, 1, suffix) + " to " +
          numbered(prefix, kMaxFileNumber, suffix) + " are all taken";
  return std::nullopt;
}

NumberedFile::NumberedFile(NumberedFile&& other) noexcept
    : name_(std::move(other.name_)),
      device_(other.device_),
      inode_(other.inode_),
      claimed_(std::exchange(other.claimed_, false)) {}

NumberedFile& NumberedFile::operator=(NumberedFile&& other) noexcept {
  if (this != &other) {
    // The claim held so far is given up before its name is overwritten, or its empty file would
    // stay behind.
    release();
    name_ = std::move(other.name_);
    device_ = other.device_;
    inode_ = other.inode_;
    claimed_ = std::exchange(other.claimed_, false);
  }
  return *this;
}

void NumberedFile::release() {
  if (!claimed_) return;
  claimed_ = false;
  struct stat now {};
  // lstat looks at a symbolic link itself, so one put under the name fails the regular file test
  // and stays.
  if (::lstat(name_.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == device_ &&
      now.st_ino == inode_ && now.st_size == 0)
    ::unlink(name_.c_str());
}

}  // namespace host
