/*
 * Reserves a numbered file name by creating the file empty, and removes that file again unless the
 * claim is kept. claim() hands the open folder and the file's device and inode to the
 * NumberedFile, and release() uses them to find the file and recognise it. Moves pass on both the
 * descriptor and the duty to clean up, leaving the source with neither.
 */
#include "host/window/numbered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/core/atomic_file.h"

namespace host {

std::optional<NumberedFile> NumberedFile::claim(const std::string& prefix,
                                                const std::string& suffix, std::string& error) {
  // The folder is opened once, and every name made and removed through it: a folder
  // deeper than the longest path takes its files too.
  const auto [folder_path, name_prefix] = split_path(prefix);
  int folder = open_folder(folder_path);
  if (folder < 0) {
    error = "cannot create " + numbered_name(prefix, 1, suffix) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    std::string name = numbered_name(prefix, n, suffix);
    std::string in_folder = numbered_name(name_prefix, n, suffix);
    // O_EXCL fails on any existing name, a dangling symbolic link too: writing through one
    // would create its target. 0666 less the umask, as the written file gets.
    int fd = ::openat(folder, in_folder.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      // A taken name moves on to the next number: with 0001 and 0002 present, the third try makes
      // 0003. Another error, such as a folder without write permission, ends the search.
      if (errno == EEXIST) continue;
      error = "cannot create " + name + ": " + std::strerror(errno);
      ::close(folder);
      return std::nullopt;
    }
    struct stat made {};
    int stat_result = ::fstat(fd, &made);
    // close() may change errno, so the reason fstat failed is saved before it.
    int stat_errno = errno;
    ::close(fd);
    if (stat_result != 0) {
      ::unlinkat(folder, in_folder.c_str(), 0);
      ::close(folder);
      error = "cannot create " + name + ": " + std::strerror(stat_errno);
      return std::nullopt;
    }
    // The folder stays open here because the claim now owns the descriptor; the failing returns
    // close it themselves.
    return NumberedFile(std::move(name), folder, std::move(in_folder), made.st_dev, made.st_ino);
  }
  ::close(folder);
  error = "no free name left: " + numbered_name(prefix, 1, suffix) + " to " +
          numbered_name(prefix, kMaxFileNumber, suffix) + " are all taken";
  return std::nullopt;
}

NumberedFile::NumberedFile(NumberedFile&& other) noexcept
    : name_(std::move(other.name_)),
      folder_(std::exchange(other.folder_, -1)),
      name_in_folder_(std::move(other.name_in_folder_)),
      device_(other.device_),
      inode_(other.inode_),
      claimed_(std::exchange(other.claimed_, false)) {}

NumberedFile& NumberedFile::operator=(NumberedFile&& other) noexcept {
  if (this != &other) {
    // release() reaches the old file through folder_, so it has to run before close_folder(), and
    // both before the fields are overwritten.
    release();
    close_folder();
    name_ = std::move(other.name_);
    folder_ = std::exchange(other.folder_, -1);
    name_in_folder_ = std::move(other.name_in_folder_);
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
  // A file renamed over the claim has another inode, and one written in place has a size above
  // zero; either way it stays.
  if (::fstatat(folder_, name_in_folder_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(now.st_mode) && now.st_dev == device_ && now.st_ino == inode_ && now.st_size == 0)
    ::unlinkat(folder_, name_in_folder_.c_str(), 0);
}

void NumberedFile::close_folder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace host
