#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/registers.h"

namespace pc {

namespace {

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
      return Dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return Dos::kTooManyOpenFiles;
    case EBADF:
      return Dos::kInvalidHandle;
    default:
      return Dos::kAccessDenied;
  }
}

// DOS's read-only attribute: the owner may not write the file.
bool read_only(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

Dos::Dos(std::filesystem::path current_directory) : cwd_(std::move(current_directory)) {}

Dos::~Dos() {
  for (int& fd : fds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int Dos::open_handles() const {
  int count = 0;
  for (int fd : fds_) count += fd >= 0 ? 1 : 0;
  return count;
}

std::filesystem::path Dos::resolve(const char* name) const {
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path path(text);
  return path.is_absolute() ? path : cwd_ / path;
}

int Dos::host_fd(std::uint16_t handle) const {
  if (handle < kFirstFileHandle || handle >= kMaxHandles) return -1;
  return fds_[handle];
}

int Dos::add_handle(int fd) {
  for (int handle = kFirstFileHandle; handle < kMaxHandles; ++handle) {
    if (fds_[handle] < 0) {
      fds_[handle] = fd;
      return handle;
    }
  }
  ::close(fd);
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
  if (regs.ds_dx == nullptr) return fail(regs, kPathNotFound);
  std::filesystem::path path = resolve(static_cast<const char*>(regs.ds_dx));
  if (read_only(path)) return fail(regs, kAccessDenied);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(regs, error_from_errno(errno));
  int handle = add_handle(fd);
  if (handle < 0) return fail(regs, kTooManyOpenFiles);
  succeed(regs, static_cast<std::uint16_t>(handle));
}

void Dos::open(Registers& regs) {
  if (regs.ds_dx == nullptr) return fail(regs, kPathNotFound);
  std::filesystem::path path = resolve(static_cast<const char*>(regs.ds_dx));
  int flags = 0;
  switch (regs.al() & 7) {
    case 0:
      flags = O_RDONLY;
      break;
    case 1:
      flags = O_WRONLY;
      break;
    case 2:
      flags = O_RDWR;
      break;
    default:
      return fail(regs, kInvalidFunction);
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return fail(regs, kAccessDenied);
  if (flags != O_RDONLY && read_only(path)) return fail(regs, kAccessDenied);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail(regs, error_from_errno(errno));
  int handle = add_handle(fd);
  if (handle < 0) return fail(regs, kTooManyOpenFiles);
  succeed(regs, static_cast<std::uint16_t>(handle));
}

void Dos::close(Registers& regs) {
  int fd = host_fd(regs.bx);
  if (fd < 0) return fail(regs, kInvalidHandle);
  ::close(fd);
  fds_[regs.bx] = -1;
  succeed(regs, 0);
}

void Dos::read(Registers& regs) {
  int fd = host_fd(regs.bx);
  if (fd < 0) return fail(regs, kInvalidHandle);
  if (regs.cx != 0 && regs.ds_dx == nullptr) return fail(regs, kAccessDenied);
  std::size_t total = 0;
  auto* buffer = static_cast<unsigned char*>(regs.ds_dx);
  while (total < regs.cx) {
    ssize_t got = ::read(fd, buffer + total, regs.cx - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(regs, error_from_errno(errno));
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  succeed(regs, static_cast<std::uint16_t>(total));
}

void Dos::write(Registers& regs) {
  int fd = host_fd(regs.bx);
  if (fd < 0) return fail(regs, kInvalidHandle);
  if (regs.cx == 0) {
    // A write of 0 bytes sets the file's length to the current position.
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(fd, position) != 0) return fail(regs, kAccessDenied);
    return succeed(regs, 0);
  }
  if (regs.ds_dx == nullptr) return fail(regs, kAccessDenied);
  std::size_t total = 0;
  const auto* buffer = static_cast<const unsigned char*>(regs.ds_dx);
  while (total < regs.cx) {
    ssize_t put = ::write(fd, buffer + total, regs.cx - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (total == 0) return fail(regs, error_from_errno(errno));
      break;
    }
    total += static_cast<std::size_t>(put);
  }
  succeed(regs, static_cast<std::uint16_t>(total));
}

void Dos::seek(Registers& regs) {
  int fd = host_fd(regs.bx);
  if (fd < 0) return fail(regs, kInvalidHandle);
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
  off_t position = ::lseek(fd, distance, whence);
  if (position < 0 || position > 0xFFFFFFFFLL) return fail(regs, kInvalidData);
  regs.dx = static_cast<std::uint16_t>(static_cast<std::uint64_t>(position) >> 16);
  succeed(regs, static_cast<std::uint16_t>(position));
}

}  // namespace pc
