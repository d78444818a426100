// Writing a file so that its destination never holds anything but its old
// contents or the complete new ones: the bytes go to a temporary file in the
// destination's folder, which is renamed over the destination once complete.
// A temporary file that is never committed is removed, by the destructor or,
// when the process ends through exit() with the object still alive, at exit.
//
// Defined inline here: the frame capture library (png_writer), which tests
// link without the rest of the host, writes through it too.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace host {

class AtomicFile {
 public:
  // Creates an empty temporary file beside `destination`. Refuses a
  // destination that exists and is not a regular file (a folder, a device),
  // or that the program may not write: renaming over it would replace it
  // all the same. A symbolic link to a file is followed, so the link stays
  // and its target gets the new contents; a dangling link is refused. On
  // failure returns null with the reason, naming the file, in `error`.
  static std::unique_ptr<AtomicFile> create(const std::string& destination, std::string& error);
  ~AtomicFile() { abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The destination as given.
  const std::string& destination() const { return destination_; }
  const std::string& temporary_path() const { return temporary_; }

  // Appends `size` bytes; false with the reason in `error`.
  bool write(const void* data, std::size_t size, std::string& error);
  // Closes the temporary file and renames it over the destination; false
  // with the reason in `error`, the temporary file removed and the
  // destination as it was.
  bool commit(std::string& error);
  // Removes the temporary file; the destination stays as it was.
  void abandon();

 private:
  // The temporary file's name keeps at most this much of the destination's,
  // so that it stays short enough for any file system (and for the DOS names
  // of at most 64 characters that the font tool gives the library).
  static constexpr std::size_t kMaxKeptName = 40;
  static constexpr int kNameAttempts = 100;

  AtomicFile(std::string destination, std::string target, std::string temporary, int fd,
             int replaced_mode)
      : destination_(std::move(destination)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        replaced_mode_(replaced_mode) {}
  static std::set<std::string>& pending_files();
  static int open_temporary(const std::string& target, std::string& temporary);
  bool close_file(std::string& error);
  std::string failure(const std::string& what, int code) const {
    return what + " " + destination_ + ": " + std::strerror(code);
  }

  std::string destination_;
  std::string target_;  // the file renamed over: the destination, or the file it links to
  std::string temporary_;
  int fd_ = -1;
  int replaced_mode_ = -1;  // the permissions of the file replaced; -1: a new file
  bool done_ = false;
};

// Writes `size` bytes as the whole new contents of `path`, through an AtomicFile.
inline bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                                  std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::create(path, error);
  return file && file->write(data, size, error) && file->commit(error);
}

// Temporary files not yet committed or removed, removed at exit: exit()
// destroys no object on the stack.
inline std::set<std::string>& AtomicFile::pending_files() {
  static std::set<std::string>* const files = [] {
    auto* set = new std::set<std::string>;  // never destroyed: the exit handler uses it
    std::atexit([] {
      for (const std::string& path : pending_files()) ::unlink(path.c_str());
    });
    return set;
  }();
  return *files;
}

// Opens a new file beside `target` with a name no other file has; -1 (and
// errno) on failure.
inline int AtomicFile::open_temporary(const std::string& target, std::string& temporary) {
  std::size_t slash = target.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = target.substr(0, name_start) + target.substr(name_start, kMaxKeptName) + "." +
                     std::to_string(::getpid());
  for (int n = 0; n < kNameAttempts; ++n) {
    temporary = stem;
    if (n > 0) {
      temporary += '-';
      temporary += std::to_string(n);
    }
    temporary += ".tmp";
    // 0666 less the umask, as a file the program creates directly would get.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

inline std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& destination,
                                                      std::string& error) {
  if (destination.empty() || destination.back() == '/') {
    error = "'" + destination + "' is not a file name";
    return nullptr;
  }
  std::string target = destination;
  std::error_code ec;
  if (std::filesystem::is_symlink(destination, ec)) {
    // A link to nothing is refused: writing through it would create a file
    // elsewhere, and renaming over it would put a file where the link was.
    std::filesystem::path resolved = std::filesystem::canonical(destination, ec);
    if (ec) {
      error =
          destination + " is a symbolic link to a file that does not exist, so it is not written";
      return nullptr;
    }
    target = resolved.string();
  }
  struct stat existing {};
  bool replaces = ::stat(target.c_str(), &existing) == 0;
  if (replaces && !S_ISREG(existing.st_mode)) {
    error = destination + " is not a regular file, so it is not replaced";
    return nullptr;
  }
  if (replaces && ::access(target.c_str(), W_OK) != 0) {
    error = destination + " is read-only, so it is not replaced";
    return nullptr;
  }
  std::string temporary;
  int fd = open_temporary(target, temporary);
  if (fd < 0) {
    error = "cannot create a temporary file beside " + destination + ": " + std::strerror(errno);
    return nullptr;
  }
  pending_files().insert(temporary);
  int mode = replaces ? static_cast<int>(existing.st_mode & 07777) : -1;
  return std::unique_ptr<AtomicFile>(
      new AtomicFile(destination, std::move(target), std::move(temporary), fd, mode));
}

inline bool AtomicFile::write(const void* data, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = failure("cannot write", EBADF);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = failure("cannot write", n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool AtomicFile::close_file(std::string& error) {
  int fd = fd_;
  fd_ = -1;
  // A file that replaces another keeps its permissions, and reaches the disk
  // before the rename, so that a crash leaves the old contents or the new,
  // never an empty file.
  if (replaced_mode_ >= 0) {
    if (::fchmod(fd, static_cast<mode_t>(replaced_mode_)) != 0 ||
        (::fsync(fd) != 0 && errno != EINVAL)) {
      error = failure("cannot write", errno);
      ::close(fd);
      return false;
    }
  }
  if (::close(fd) != 0 && errno != EINTR) {
    error = failure("cannot write", errno);
    return false;
  }
  return true;
}

inline bool AtomicFile::commit(std::string& error) {
  if (done_ || fd_ < 0) {
    error = failure("cannot write", EBADF);
    return false;
  }
  if (!close_file(error)) {
    abandon();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = failure("cannot replace", errno);
    abandon();
    return false;
  }
  pending_files().erase(temporary_);
  done_ = true;
  return true;
}

inline void AtomicFile::abandon() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  pending_files().erase(temporary_);
}

}  // namespace host
