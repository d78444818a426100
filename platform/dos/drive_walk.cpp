#include "platform/dos/drive_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "host/core/shown_text.h"
#include "platform/dos/dos.h"
namespace pc {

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

int above_standard_streams(int fd) {
  if (fd < 0 || fd >= kStandardStreams) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kStandardStreams);
  int saved_errno = errno;
  ::close(fd);
  errno = saved_errno;
  return moved;
}

namespace {

constexpr int kMaxLinksInAName = 16;
constexpr char kDriveLetter = 'C';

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

// Opens a DOS name on the drive whose root folder is open as `root`. Each step
// opens one host name (never "." or "..") relative to a folder already open,
// without following a link, and a link's target is walked in the same way;
// `..` goes back to a folder already open. So no name, and no change to the
// folders meanwhile, reaches outside the root.
class DriveWalk {
 public:
  DriveWalk(int root, const std::string& root_path, int flags, Unwritable unwritable)
      : root_(root), root_path_(root_path), flags_(flags), unwritable_(unwritable) {}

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
          std::fprintf(stderr, "DOS: in %s, %s: not found\n",
                       host::shown_text(folder_path()).c_str(), host::shown_text(reason).c_str());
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
    int fd = ::openat(folder(), name.c_str(), flags, 0666);
    if (fd < 0 && may_open_for_reading_instead(errno)) {
      fd = ::openat(folder(), name.c_str(), (flags & ~O_ACCMODE) | O_RDONLY);
    }
    Descriptor file(fd);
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
    fd = above_standard_streams(file.release());
    if (fd < 0) return refused(error_from_errno(errno), std::strerror(errno));
    return {fd, 0, {}};
  }

  // An open for reading and writing that the host refused for want of write
  // permission (the file's, or the mount's) may be tried again to read.
  bool may_open_for_reading_instead(int err) const {
    return unwritable_ == Unwritable::kOpenForReading && (flags_ & O_ACCMODE) == O_RDWR &&
           (err == EACCES || err == EROFS);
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
  Unwritable unwritable_;
  std::deque<Step> steps_;
  std::vector<Descriptor> folders_;        // the folders entered below the root
  std::vector<std::string> folder_names_;  // their host names
  int links_ = 0;
  std::string reason_;
};

}  // namespace

Opened open_on_drive(int root, const std::string& root_path, int flags, Unwritable unwritable,
                     std::string_view dos_name, std::string& folder) {
  DriveWalk walk(root, root_path, flags, unwritable);
  Opened opened = walk.open(dos_name);
  folder = walk.folder_path();
  return opened;
}

}  // namespace pc
