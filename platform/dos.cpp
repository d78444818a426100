#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/registers.h"

namespace pc {

namespace {

constexpr int kStandardStreams = 3;
constexpr int kMaxLinksInAName = 16;
constexpr char kDriveLetter = 'C';

void fail(Registers& regs, std::uint16_t error) {
  regs.cflag = 1;
  regs.ax = error;
}

void succeed(Registers& regs, std::uint16_t ax) {
  regs.cflag = 0;
  regs.ax = ax;
}

std::uint16_t error_from_errno(int err) {
  switch (err) {
    case ENOENT:
      return Dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return Dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return Dos::kTooManyOpenFiles;
    default:
      return Dos::kAccessDenied;
  }
}

// A host descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Moves a descriptor above the standard streams, so that a stream the process
// was started without is never taken by a DOS file (which the host's own
// messages would then write into).
int above_standard_streams(int fd) {
  if (fd < 0 || fd >= kStandardStreams) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kStandardStreams);
  int saved_errno = errno;
  ::close(fd);
  errno = saved_errno;
  return moved;
}

// DOS's read-only attribute: the owner may not write the file.
bool read_only(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The host name in folder `dir` that DOS name `name` stands for: the name
// itself when the folder holds it spelt so, else the one host name equal to it
// without regard to case, else the name itself (it may still be created, or
// the folder cannot be listed). Several names equal to it but none spelt so
// are ambiguous: `rivals` then holds them, in byte order, and `name` is empty.
struct HostName {
  std::string name;
  std::vector<std::string> rivals;
};

HostName host_name(int dir, const std::string& name) {
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {name, {}};
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return {name, {}};
  }
  std::vector<std::string> matches;
  bool exact = false;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (candidate == name) {
      exact = true;
      break;
    }
    if (same_ignoring_case(candidate, name)) matches.emplace_back(candidate);
  }
  ::closedir(listing);
  if (exact || matches.empty()) return {name, {}};
  if (matches.size() == 1) return {std::move(matches.front()), {}};
  std::sort(matches.begin(), matches.end());
  return {{}, std::move(matches)};
}

// "a, b and c", of at most kNamedRivals names and a count of the rest.
std::string list_of(const std::vector<std::string>& names) {
  constexpr std::size_t kNamedRivals = 3;
  const std::size_t named = std::min(names.size(), kNamedRivals);
  std::string text;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == named && named == names.size() ? " and " : ", ";
    text += names[i];
  }
  if (named < names.size()) text += " and " + std::to_string(names.size() - named) + " more";
  return text;
}

bool is_link(int dir, const std::string& name) {
  struct stat info {};
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

bool read_link(int dir, const std::string& name, std::string& target) {
  std::vector<char> buffer(4096);
  ssize_t length = ::readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

// One name to look up: a DOS name, matched without regard to case, or a host
// name from a link's target, taken as it is.
struct Step {
  std::string name;
  bool from_link;
};

template <typename IsSeparator>
std::vector<Step> split(std::string_view path, IsSeparator is_separator, bool from_link) {
  std::vector<Step> steps;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > start) steps.push_back({std::string(path.substr(start, end - start)), from_link});
    start = end + 1;
  }
  return steps;
}

bool dos_separator(char c) {
  return c == '\\' || c == '/';
}
bool host_separator(char c) {
  return c == '/';
}

// The result of opening a name: a host descriptor, or a DOS error and why.
struct Opened {
  int fd;
  std::uint16_t error;
  std::string reason;
};

// Opens a DOS name on the drive whose root folder is open as `root`. Each step
// opens one host name (never "." or "..") relative to a folder already open,
// without following a link, and a link's target is walked in the same way;
// `..` goes back to a folder already open. So no name, and no change to the
// folders meanwhile, reaches outside the root.
class DriveWalk {
 public:
  DriveWalk(int root, const std::string& root_path, int flags)
      : root_(root), root_path_(root_path), flags_(flags) {}

  Opened open(std::string_view dos_name) {
    if (root_ < 0) return refused(Dos::kPathNotFound, "the drive's folder cannot be opened");
    if (std::uint16_t error = take_drive(dos_name)) return refused(error);
    if (dos_name.empty() || dos_separator(dos_name.back())) {
      return refused(Dos::kPathNotFound, "no file name");
    }
    for (Step& step : split(dos_name, dos_separator, false)) steps_.push_back(std::move(step));
    while (!steps_.empty()) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      const bool last = steps_.empty();
      if (step.name == "." || step.name == "..") {
        if (std::uint16_t error = stay_or_go_up(step)) return refused(error);
        if (last) return refused(Dos::kAccessDenied, "a folder, not a file");
        continue;
      }
      std::string name = step.name;
      if (!step.from_link) {
        HostName found = host_name(folder(), step.name);
        if (!found.rivals.empty()) {
          const bool two = found.rivals.size() == 2;
          std::string reason = list_of(found.rivals) + (two ? " both" : " all") + " match " +
                               step.name + " without regard to case, and " +
                               (two ? "neither" : "none") + " is spelt so";
          std::fprintf(stderr, "DOS: in %s, %s: not found\n", folder_path().c_str(),
                       reason.c_str());
          return refused(last ? Dos::kFileNotFound : Dos::kPathNotFound, std::move(reason));
        }
        name = std::move(found.name);
      }
      if (!last) {
        if (std::uint16_t error = enter(name)) return refused(error);
        continue;
      }
      Opened opened = open_file(name);
      if (opened.fd >= 0 || opened.error != 0) return opened;
    }
    return refused(Dos::kPathNotFound, "a symbolic link with no target");
  }

  // The host folder the walk is in: where the last name was looked up.
  std::string folder_path() const {
    std::string path = root_path_;
    for (const std::string& name : folder_names_) path += "/" + name;
    return path;
  }

 private:
  int folder() const { return folders_.empty() ? root_ : folders_.back().get(); }

  // A failure; `reason` says why in the host's terms, when not already said.
  Opened refused(std::uint16_t error, std::string reason = {}) {
    if (!reason.empty()) reason_ = std::move(reason);
    return {-1, error, reason_};
  }
  std::uint16_t refuse(std::uint16_t error, std::string reason) {
    reason_ = std::move(reason);
    return error;
  }

  // Removes a drive letter, which must name this drive.
  std::uint16_t take_drive(std::string_view& dos_name) {
    if (dos_name.size() < 2 || dos_name[1] != ':') return 0;
    char letter = upper(dos_name[0]);
    if (letter < 'A' || letter > 'Z') return 0;
    if (letter != kDriveLetter) {
      return refuse(Dos::kPathNotFound, std::string("no drive ") + letter + ":, only C:");
    }
    dos_name.remove_prefix(2);
    return 0;
  }

  std::uint16_t stay_or_go_up(const Step& step) {
    if (step.name == ".") return 0;
    if (!folders_.empty()) {
      folders_.pop_back();
      folder_names_.pop_back();
      return 0;
    }
    // DOS keeps `..` at the root; a link climbing above it leads outside.
    return step.from_link ? refuse(Dos::kAccessDenied, "a symbolic link leads outside the drive")
                          : 0;
  }

  std::uint16_t enter(const std::string& name) {
    int fd = ::openat(folder(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fd = above_standard_streams(fd);
      if (fd < 0) return refuse(error_from_errno(errno), std::strerror(errno));
      folders_.emplace_back(fd);
      folder_names_.push_back(name);
      return 0;
    }
    const int err = errno;
    if ((err == ENOTDIR || err == ELOOP) && is_link(folder(), name)) return follow_link(name);
    const std::string reason = "folder " + name + ": " + std::strerror(err);
    if (err == ENOENT || err == ENOTDIR) return refuse(Dos::kPathNotFound, reason);
    return refuse(error_from_errno(err), reason);
  }

  // The file itself; {-1, 0} when it is a link, whose target is now to walk.
  Opened open_file(const std::string& name) {
    const int flags = flags_ | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor file(::openat(folder(), name.c_str(), flags, 0666));
    if (file.get() < 0) {
      const int err = errno;
      if ((err == ELOOP || err == ENOTDIR) && is_link(folder(), name)) {
        std::uint16_t error = follow_link(name);
        return {-1, error, error != 0 ? reason_ : std::string()};
      }
      if (err == EISDIR) return refused(Dos::kAccessDenied, name + " is a folder, not a file");
      return refused(error_from_errno(err), std::strerror(err));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return refused(Dos::kAccessDenied, name + (S_ISDIR(info.st_mode) ? " is a folder, not a file"
                                                                       : " is not a regular file"));
    }
    int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
      return refused(Dos::kAccessDenied, std::strerror(errno));
    }
    int fd = above_standard_streams(file.release());
    if (fd < 0) return refused(error_from_errno(errno), std::strerror(errno));
    return {fd, 0, {}};
  }

  // Puts the target of link `name` in front of the names still to walk.
  std::uint16_t follow_link(const std::string& name) {
    if (++links_ > kMaxLinksInAName) {
      return refuse(Dos::kPathNotFound, "more than 16 symbolic links in one name");
    }
    std::string target;
    if (!read_link(folder(), name, target)) {
      return refuse(Dos::kPathNotFound, "symbolic link " + name + " cannot be read");
    }
    std::vector<Step> steps = split(target, host_separator, true);
    if (target.empty() || target.front() == '/' || steps.empty()) {
      return refuse(Dos::kAccessDenied, "symbolic link " + name + " leads outside the drive");
    }
    steps_.insert(steps_.begin(), steps.begin(), steps.end());
    return 0;
  }

  int root_;
  const std::string& root_path_;
  int flags_;
  std::deque<Step> steps_;
  std::vector<Descriptor> folders_;        // the folders entered below the root
  std::vector<std::string> folder_names_;  // their host names
  int links_ = 0;
  std::string reason_;
};

// Reads up to `count` bytes; a file is read until the count or its end, a
// stream gives what one read brings.
bool read_bytes(int fd, unsigned char* buffer, std::size_t count, bool whole, std::size_t& total) {
  total = 0;
  while (total < count) {
    ssize_t got = ::read(fd, buffer + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return total != 0;
    }
    total += static_cast<std::size_t>(got);
    if (got == 0 || !whole) break;
  }
  return true;
}

bool write_bytes(int fd, const unsigned char* buffer, std::size_t count, std::size_t& total) {
  total = 0;
  while (total < count) {
    ssize_t put = ::write(fd, buffer + total, count - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      return total != 0;
    }
    total += static_cast<std::size_t>(put);
  }
  return true;
}

// An error of reading or writing an open handle: a host stream open only for
// the other direction is access denied, as a handle without that access is.
std::uint16_t transfer_error(int err) {
  if (err == EBADF) return Dos::kAccessDenied;
  return error_from_errno(err);
}

}  // namespace

Dos::Dos(const std::string& drive_folder) {
  for (int stream = 0; stream < kStandardStreams; ++stream) {
    int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, kStandardStreams);
    handles_[stream] = fd >= 0 ? Handle{Device::kStream, fd} : Handle{Device::kNothing, -1};
  }
  handles_[3] = Handle{Device::kNothing, -1};  // AUX
  handles_[4] = Handle{Device::kNothing, -1};  // PRN
  drive_fd_ =
      above_standard_streams(::open(drive_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(drive_folder, ignored);
  drive_path_ = absolute.empty() ? drive_folder : absolute.lexically_normal().string();
  if (drive_path_.size() > 1 && drive_path_.back() == '/') drive_path_.pop_back();
}

Dos::~Dos() {
  for (Handle& handle : handles_) {
    if (handle.fd >= 0) ::close(handle.fd);
    handle = Handle{};
  }
  if (drive_fd_ >= 0) ::close(drive_fd_);
}

Dos::Handle* Dos::open_handle(std::uint16_t number) {
  if (number >= kMaxHandles || handles_[number].device == Device::kClosed) return nullptr;
  return &handles_[number];
}

int Dos::free_handle() const {
  for (int number = 0; number < kMaxHandles; ++number) {
    if (handles_[number].device == Device::kClosed) return number;
  }
  return -1;
}

void Dos::call(Registers& regs) {
  switch (regs.ah()) {
    case 0x3C:
      create(regs);
      break;
    case 0x3D:
      open(regs);
      break;
    case 0x3E:
      close(regs);
      break;
    case 0x3F:
      read(regs);
      break;
    case 0x40:
      write(regs);
      break;
    case 0x42:
      seek(regs);
      break;
    default:
      fail(regs, kInvalidFunction);
      break;
  }
}

void Dos::create(Registers& regs) {
  if (regs.ds_dx == nullptr) return refuse_name(regs, "", drive_path_, kPathNotFound, "no name");
  const char* name = static_cast<const char*>(regs.ds_dx);
  // A free handle first, so that a full table leaves an existing file whole.
  int handle = free_handle();
  if (handle < 0) {
    return refuse_name(regs, name, drive_path_, kTooManyOpenFiles, "every handle is in use");
  }
  DriveWalk walk(drive_fd_, drive_path_, O_RDWR | O_CREAT);
  Opened opened = walk.open(name);
  if (opened.error != 0) {
    return refuse_name(regs, name, walk.folder_path(), opened.error, opened.reason);
  }
  Descriptor file(opened.fd);
  if (read_only(file.get())) {
    return refuse_name(regs, name, walk.folder_path(), kAccessDenied, "the file is read-only");
  }
  if (::ftruncate(file.get(), 0) != 0) {
    const int err = errno;
    return refuse_name(regs, name, walk.folder_path(), error_from_errno(err), std::strerror(err));
  }
  handles_[handle] = Handle{Device::kFile, file.release()};
  last_failed_open_.reset();
  succeed(regs, static_cast<std::uint16_t>(handle));
}

void Dos::open(Registers& regs) {
  if (regs.ds_dx == nullptr) return refuse_name(regs, "", drive_path_, kPathNotFound, "no name");
  const char* name = static_cast<const char*>(regs.ds_dx);
  int access = 0;
  switch (regs.al() & 7) {
    case 0:
      access = O_RDONLY;
      break;
    case 1:
      access = O_WRONLY;
      break;
    case 2:
      access = O_RDWR;
      break;
    default:
      return refuse_name(regs, name, drive_path_, kInvalidAccessCode,
                         "access code " + std::to_string(regs.al() & 7) + " is none of 0, 1, 2");
  }
  int handle = free_handle();
  if (handle < 0) {
    return refuse_name(regs, name, drive_path_, kTooManyOpenFiles, "every handle is in use");
  }
  DriveWalk walk(drive_fd_, drive_path_, access);
  Opened opened = walk.open(name);
  if (opened.error != 0) {
    return refuse_name(regs, name, walk.folder_path(), opened.error, opened.reason);
  }
  Descriptor file(opened.fd);
  if (access != O_RDONLY && read_only(file.get())) {
    return refuse_name(regs, name, walk.folder_path(), kAccessDenied, "the file is read-only");
  }
  handles_[handle] = Handle{Device::kFile, file.release()};
  last_failed_open_.reset();
  succeed(regs, static_cast<std::uint16_t>(handle));
}

void Dos::refuse_name(Registers& regs, const char* name, std::string folder, std::uint16_t error,
                      std::string reason) {
  last_failed_open_ = FailedOpen{name, std::move(folder), std::move(reason), error};
  fail(regs, error);
}

void Dos::close(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  if (handle->fd >= 0) ::close(handle->fd);
  *handle = Handle{};
  succeed(regs, 0);
}

void Dos::read(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  if (handle->device == Device::kNothing || regs.cx == 0) return succeed(regs, 0);
  if (regs.ds_dx == nullptr) return fail(regs, kAccessDenied);
  std::size_t total = 0;
  if (!read_bytes(handle->fd, static_cast<unsigned char*>(regs.ds_dx), regs.cx,
                  handle->device == Device::kFile, total)) {
    return fail(regs, transfer_error(errno));
  }
  succeed(regs, static_cast<std::uint16_t>(total));
}

void Dos::write(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  if (handle->device == Device::kNothing) return succeed(regs, regs.cx);
  if (regs.cx == 0) {
    // A write of 0 bytes sets a file's length to the current position; a
    // stream (perhaps the user's file the process's output goes to) keeps it.
    if (handle->device == Device::kStream) return succeed(regs, 0);
    off_t position = ::lseek(handle->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(handle->fd, position) != 0) return fail(regs, kAccessDenied);
    return succeed(regs, 0);
  }
  if (regs.ds_dx == nullptr) return fail(regs, kAccessDenied);
  std::size_t total = 0;
  if (!write_bytes(handle->fd, static_cast<const unsigned char*>(regs.ds_dx), regs.cx, total)) {
    return fail(regs, transfer_error(errno));
  }
  succeed(regs, static_cast<std::uint16_t>(total));
}

void Dos::seek(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  auto distance = static_cast<std::int32_t>(static_cast<std::uint32_t>(regs.cx) << 16 | regs.dx);
  int whence = 0;
  switch (regs.al()) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return fail(regs, kInvalidFunction);
  }
  off_t position = 0;
  if (handle->device != Device::kNothing) {
    position = ::lseek(handle->fd, distance, whence);
    // A device has no position: a stream that cannot seek stays at 0.
    if (position < 0 && errno == ESPIPE && handle->device == Device::kStream) position = 0;
  }
  if (position < 0 || position > 0xFFFFFFFFLL) return fail(regs, kInvalidData);
  regs.dx = static_cast<std::uint16_t>(static_cast<std::uint64_t>(position) >> 16);
  succeed(regs, static_cast<std::uint16_t>(position));
}

}  // namespace pc
