// Writing a file so that its destination never holds anything but its old
// contents or the complete new ones, and so that a run killed while writing
// leaves nothing behind for long.
//
// The bytes go to an unnamed file in the destination's folder (O_TMPFILE)
// where the file system offers one: a killed run leaves nothing at all. Once
// complete the file is linked under a unique temporary name (linkat cannot
// replace a file) and that name renamed over the destination. Where no
// unnamed file can be made, the bytes go to a named temporary file whose name
// carries the process id and the boot id; a later write into the same folder
// removes such files of processes that are gone (another boot's, or this
// boot's whose process no longer runs). Either way a temporary file that is
// never committed is removed, by the destructor or, when the process ends
// through exit() with the object still alive, at exit.
//
// Everything is done through a descriptor of the destination's folder, so a
// folder too deep for one path (more than PATH_MAX characters) still takes
// its files: it is then opened one component at a time.
//
// Defined inline here: the frame capture library (png_writer), which tests
// link without the rest of the host, writes through it too.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace host {

// Opens a folder for use as the base of *at calls (O_PATH); a path longer than
// the system takes in one call is opened one component at a time. -1 (and
// errno) on failure.
inline int open_folder(const std::string& path) {
  const std::string whole = path.empty() ? "." : path;
  int fd = ::open(whole.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  fd = ::open(whole.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  while (fd >= 0 && start < whole.size()) {
    std::size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    if (end > start) {
      const std::string component = whole.substr(start, end - start);
      int next = ::openat(fd, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      int saved = errno;
      ::close(fd);
      errno = saved;
      fd = next;
    }
    start = end + 1;
  }
  return fd;
}

// The folder part of a path ("" for a bare name) and its last component.
inline std::pair<std::string, std::string> split_path(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

class AtomicFile {
 public:
  // How the bytes are held until the commit: in an unnamed file where the
  // file system offers one, else in a named one; or always in a named one
  // (for the tests of that way).
  enum class Temporary { kUnnamedWhereOffered, kNamed };

  // Creates an empty temporary file beside `destination`. Refuses a
  // destination that exists and is not a regular file (a folder, a device),
  // or that the program may not write: renaming over it would replace it
  // all the same. A symbolic link to a file is followed, so the link stays
  // and its target gets the new contents; a dangling link is refused. On
  // failure returns null with the reason, naming the file, in `error`.
  static std::unique_ptr<AtomicFile> create(const std::string& destination, std::string& error,
                                            Temporary temporary = Temporary::kUnnamedWhereOffered);
  ~AtomicFile() {
    abandon();
    if (folder_ >= 0) ::close(folder_);
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The destination as given.
  const std::string& destination() const { return destination_; }
  // A path that reads the temporary file while it is open: its name, or for
  // an unnamed file its descriptor under /proc/self/fd.
  std::string temporary_path() const {
    return unnamed_ ? "/proc/self/fd/" + std::to_string(fd_) : folder_path_ + temporary_;
  }
  // Whether the bytes are held in an unnamed file.
  bool unnamed() const { return unnamed_; }

  // Appends `size` bytes; false with the reason in `error`.
  bool write(const void* data, std::size_t size, std::string& error);
  // Closes the temporary file and renames it over the destination; false
  // with the reason in `error`, the temporary file removed and the
  // destination as it was.
  bool commit(std::string& error);
  // Removes the temporary file; the destination stays as it was.
  void abandon();

  // The name a temporary file of this process gets beside `name` (attempt
  // `n` of those that may be taken), and whether a file's name is one of a
  // process that is gone, which the next write into its folder removes.
  static std::string temporary_name(const std::string& name, int n);
  static bool left_by_a_process_gone(const std::string& name);

 private:
  // The temporary file's name keeps at most this much of the destination's,
  // so that, with the process id, the boot id and the attempt, it stays
  // within 64 characters, short enough for any file system (and for the DOS
  // names of at most 64 characters that the font tool gives the library).
  static constexpr std::size_t kMaxKeptName = 40;
  static constexpr int kNameAttempts = 100;
  // The boot id's first characters in a name: enough to tell boots apart.
  static constexpr std::size_t kBootIdLength = 8;

  AtomicFile(std::string destination, int folder, std::string folder_path, std::string target)
      : destination_(std::move(destination)),
        folder_(folder),
        folder_path_(std::move(folder_path)),
        target_(std::move(target)) {}
  // The temporary files not yet committed or removed (folder descriptor,
  // name), removed at exit.
  static std::set<std::pair<int, std::string>>& pending_files();
  // This boot's id, in short.
  static const std::string& boot_id();
  // Removes the temporary files that processes now gone left in the folder,
  // the first time the run writes there.
  static void sweep_leftovers(int folder, const std::string& path);
  bool open_unnamed();
  bool open_named();
  // Gives the unnamed file a unique temporary name.
  bool link_unnamed(std::string& error);
  bool close_file(std::string& error);
  // Why a commit failed: the folder removed meanwhile, or `what` for the reason `code`.
  std::string commit_failure(const std::string& what, int code) const;
  std::string failure(const std::string& what, int code) const {
    return what + " " + destination_ + ": " + std::strerror(code);
  }
  void forget_name();

  std::string destination_;
  int folder_ = -1;          // the folder the file is written into (O_PATH)
  std::string folder_path_;  // that folder as a prefix of names: "" or ending in '/'
  std::string target_;       // the name in the folder renamed over
  std::string temporary_;    // the temporary file's name in the folder, once it has one
  int fd_ = -1;
  bool unnamed_ = false;
  int replaced_mode_ = -1;  // the permissions of the file replaced; -1: a new file
  bool done_ = false;
};

// Writes `size` bytes as the whole new contents of `path`, through an AtomicFile.
inline bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                                  std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::create(path, error);
  return file && file->write(data, size, error) && file->commit(error);
}

// exit() destroys no object on the stack: the named temporary files of the
// objects still alive are removed by an exit handler.
inline std::set<std::pair<int, std::string>>& AtomicFile::pending_files() {
  static std::set<std::pair<int, std::string>>* const files = [] {
    auto* set = new std::set<std::pair<int, std::string>>;  // never destroyed: the handler uses it
    std::atexit([] {
      for (const auto& [folder, name] : pending_files()) ::unlinkat(folder, name.c_str(), 0);
    });
    return set;
  }();
  return *files;
}

// This boot's id, as hexadecimal digits without dashes; empty when the system
// does not tell it (then no other process's file is ever removed).
inline const std::string& AtomicFile::boot_id() {
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string text, digits;
    std::getline(in, text);
    for (char c : text)
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits += c;
    return digits.size() >= kBootIdLength ? digits.substr(0, kBootIdLength) : std::string();
  }();
  return id;
}

// NAME.PID-BOOT.tmp, or NAME.PID-BOOT-N.tmp for a later attempt; NAME cut to
// kMaxKeptName characters.
inline std::string AtomicFile::temporary_name(const std::string& name, int n) {
  const std::string& boot = boot_id();
  std::string temporary = name.substr(0, kMaxKeptName) + "." + std::to_string(::getpid()) + "-" +
                          (boot.empty() ? std::string(kBootIdLength, '0') : boot);
  if (n > 0) temporary += "-" + std::to_string(n);
  return temporary + ".tmp";
}

inline bool AtomicFile::left_by_a_process_gone(const std::string& name) {
  // From the end: ".tmp", an optional "-N", BOOT, "-", PID, ".".
  constexpr std::size_t kSuffix = 4;
  if (name.size() <= kSuffix || name.compare(name.size() - kSuffix, kSuffix, ".tmp") != 0)
    return false;
  std::string rest = name.substr(0, name.size() - kSuffix);
  auto all_of = [](const std::string& text, bool (*is)(char)) {
    if (text.empty()) return false;
    for (char c : text)
      if (!is(c)) return false;
    return true;
  };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::size_t dash = rest.rfind('-');
  if (dash == std::string::npos) return false;
  if (rest.size() - dash - 1 != kBootIdLength) {
    // The attempt's number.
    if (!all_of(rest.substr(dash + 1), is_digit)) return false;
    rest.resize(dash);
    dash = rest.rfind('-');
    if (dash == std::string::npos) return false;
  }
  const std::string boot = rest.substr(dash + 1);
  rest.resize(dash);
  std::size_t dot = rest.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot > kMaxKeptName) return false;
  const std::string pid_text = rest.substr(dot + 1);
  if (boot.size() != kBootIdLength || !all_of(boot, is_hex) || !all_of(pid_text, is_digit) ||
      pid_text.size() > 9)
    return false;
  const std::string& ours = boot_id();
  if (ours.empty() || boot == std::string(kBootIdLength, '0')) return false;
  if (boot != ours) return true;  // a process of another boot
  const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
  return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

inline void AtomicFile::sweep_leftovers(int folder, const std::string& path) {
  // Once a folder in a run: a run that dumps thousands of frames into one
  // folder lists it once, not once a frame.
  static std::set<std::string>* const swept = new std::set<std::string>;
  if (!swept->insert(path).second) return;
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that may not be listed keeps what it has
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat file {};
    if (left_by_a_process_gone(name) &&
        ::fstatat(listing, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
      ::unlinkat(listing, name.c_str(), 0);
  }
  ::closedir(dir);
}

inline bool AtomicFile::open_unnamed() {
  // 0666 less the umask, as a file the program creates directly would get.
  fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  // The file is linked through /proc/self/fd (linkat with AT_EMPTY_PATH
  // needs a privilege): without it the file could never be named.
  struct stat proc {};
  if (::stat(("/proc/self/fd/" + std::to_string(fd_)).c_str(), &proc) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  unnamed_ = true;
  return true;
}

inline bool AtomicFile::open_named() {
  for (int n = 0; n < kNameAttempts; ++n) {
    const std::string name = temporary_name(target_, n);
    fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = name;
      pending_files().emplace(folder_, temporary_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

inline std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& destination,
                                                      std::string& error, Temporary temporary) {
  if (destination.empty() || destination.back() == '/') {
    error = "'" + destination + "' is not a file name";
    return nullptr;
  }
  // A link is followed to the file it names, which is then the one replaced.
  // A link to nothing is refused: writing through it would create a file
  // elsewhere, and renaming over it would put a file where the link was.
  std::string target = destination;
  for (int hops = 0;; ++hops) {
    struct stat entry {};
    if (::lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) break;
    std::string to(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 4096) + 1, '\0');
    ssize_t length = ::readlink(target.c_str(), to.data(), to.size());
    struct stat followed {};
    if (hops == 40 || length < 0 || ::stat(target.c_str(), &followed) != 0) {
      error =
          destination + " is a symbolic link to a file that does not exist, so it is not written";
      return nullptr;
    }
    to.resize(static_cast<std::size_t>(length));
    const std::string folder = split_path(target).first;
    target = to.front() == '/' || folder.empty() ? to : folder + "/" + to;
  }
  auto [folder_path, name] = split_path(target);
  int folder = open_folder(folder_path);
  if (folder < 0) {
    error = "cannot create a temporary file beside " + destination + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<AtomicFile> file(new AtomicFile(
      destination, folder,
      folder_path.empty() || folder_path == "/" ? folder_path : folder_path + "/", name));
  struct stat existing {};
  bool replaces = ::fstatat(folder, name.c_str(), &existing, 0) == 0;
  if (replaces && !S_ISREG(existing.st_mode)) {
    error = destination + " is not a regular file, so it is not replaced";
    return nullptr;
  }
  if (replaces && ::faccessat(folder, name.c_str(), W_OK, 0) != 0) {
    error = destination + " is read-only, so it is not replaced";
    return nullptr;
  }
  if (replaces) file->replaced_mode_ = static_cast<int>(existing.st_mode & 07777);
  sweep_leftovers(folder, folder_path);
  if (!(temporary == Temporary::kUnnamedWhereOffered && file->open_unnamed()) &&
      !file->open_named()) {
    error = "cannot create a temporary file beside " + destination + ": " + std::strerror(errno);
    file->done_ = true;
    return nullptr;
  }
  return file;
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

inline bool AtomicFile::link_unnamed(std::string& error) {
  const std::string from = "/proc/self/fd/" + std::to_string(fd_);
  for (int n = 0; n < kNameAttempts; ++n) {
    const std::string name = temporary_name(target_, n);
    if (::linkat(AT_FDCWD, from.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = name;
      pending_files().emplace(folder_, temporary_);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = commit_failure("cannot write", errno);
  return false;
}

inline bool AtomicFile::close_file(std::string& error) {
  // A file that replaces another keeps its permissions, and reaches the disk
  // before the rename, so that a crash leaves the old contents or the new,
  // never an empty file.
  if (replaced_mode_ >= 0) {
    if (::fchmod(fd_, static_cast<mode_t>(replaced_mode_)) != 0 ||
        (::fsync(fd_) != 0 && errno != EINVAL)) {
      error = failure("cannot write", errno);
      return false;
    }
  }
  if (unnamed_ && !link_unnamed(error)) return false;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    error = failure("cannot write", errno);
    return false;
  }
  return true;
}

inline std::string AtomicFile::commit_failure(const std::string& what, int code) const {
  struct stat folder {};
  if (::fstat(folder_, &folder) == 0 && folder.st_nlink == 0)
    return "cannot save " + destination_ + ": its folder was removed";
  return failure(what, code);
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
  if (::renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0) {
    error = commit_failure("cannot replace", errno);
    abandon();
    return false;
  }
  forget_name();
  done_ = true;
  return true;
}

inline void AtomicFile::forget_name() {
  if (!temporary_.empty()) pending_files().erase({folder_, temporary_});
  temporary_.clear();
}

inline void AtomicFile::abandon() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  forget_name();
}

}  // namespace host
