// Names on the DOS drive: a DOS name walked step by step from the drive's
// root folder to a host file, as platform/dos/dos.h describes it (case,
// separators, links, the drive letter), and the DOS error of a host failure.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Handles 0 to 2, the process's standard streams.
inline constexpr int kStandardStreams = 3;

// The DOS error for a host errno.
std::uint16_t error_from_errno(int err);

// Moves a descriptor above the standard streams, so that a stream the process
// was started without is never taken by a DOS file (which the host's own
// messages would then write into).
int above_standard_streams(int fd);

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

// The result of opening a name: a host descriptor, or a DOS error and why.
struct Opened {
  int fd;
  std::uint16_t error;
  std::string reason;
};

// What to do when the host refuses to open a file for reading and writing
// because the user may not write it (permissions, a read-only mount).
enum class Unwritable : std::uint8_t {
  kRefuse,          // fail, as the host does
  kOpenForReading,  // open it for reading alone: writes through it fail
};

// Opens `dos_name` with open(2) `flags` on the drive whose root folder is
// open as `root` (host path `root_path`); `folder` is then the host path of
// the last folder reached, for messages.
Opened open_on_drive(int root, const std::string& root_path, int flags, Unwritable unwritable,
                     std::string_view dos_name, std::string& folder);

}  // namespace pc
