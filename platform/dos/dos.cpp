#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos/drive_walk.h"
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

// DOS's read-only attribute: the owner may not write the file.
bool read_only(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// Reads up to `count` bytes; a file is read until the count or its end, a
// stream gives what one read brings.
bool read_bytes(int fd, unsigned char* buffer, std::size_t count, bool whole, std::size_t& total) {
  total = 0;
  while (total < count) {
    ssize_t got = ::read(fd, buffer + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are not lost to a later error: the call succeeds with the short count.
      // Only an error before the first byte fails, with errno still set for the caller.
      return total != 0;
    }
    total += static_cast<std::size_t>(got);
    // With 100 bytes left in a file and a count of 512, the first read gives 100, the second gives
    // 0 and ends the loop, so total is 100. A stream stops after its first read, or it would wait
    // for more input than one line.
    if (got == 0 || !whole) break;
  }
  return true;
}

// Repeats until the host has taken all bytes, as one host write may take fewer. If 60 of 100 bytes
// fit before an error, it returns true with total 60, and the program learns of the shortage from
// AX being less than CX.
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

// An error of reading or writing an open handle: a host descriptor open only
// for the other direction (a stream, or a file the host lets the user read
// alone) is access denied, as a handle without that access is.
std::uint16_t transfer_error(int err) {
  if (err == EBADF) return Dos::kAccessDenied;
  return error_from_errno(err);
}

}  // namespace

Dos::Dos(const std::string& drive_folder) {
  for (int stream = 0; stream < kStandardStreams; ++stream) {
    // Works on a copy, so that closing the DOS handle leaves the process's stream open. The lower
    // bound keeps copies out of the standard numbers: if stream 2 were missing, a copy of stream 0
    // could land there and be taken for it on a later pass.
    int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, kStandardStreams);
    handles_[stream] = fd >= 0 ? Handle{Device::kStream, fd} : Handle{Device::kNothing, -1};
  }
  handles_[3] = Handle{Device::kNothing, -1};  // AUX
  handles_[4] = Handle{Device::kNothing, -1};  // PRN
  // A folder that cannot be opened leaves -1 here, and each later open or create then fails with
  // path not found.
  drive_fd_ =
      above_standard_streams(::open(drive_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(drive_folder, ignored);
  drive_path_ = absolute.empty() ? drive_folder : absolute.lexically_normal().string();
  // Names are appended with a '/' in front, so a trailing one would be doubled in messages. The
  // root "/" itself is kept.
  if (drive_path_.size() > 1 && drive_path_.back() == '/') drive_path_.pop_back();
}

Dos::~Dos() {
  for (Handle& handle : handles_) {
    if (handle.fd >= 0) ::close(handle.fd);
    handle = Handle{};
  }
  if (drive_fd_ >= 0) ::close(drive_fd_);
}

// Null for a number beyond the table or a closed slot. A slot without a host descriptor still
// counts as open, so callers must check the device before using fd.
Dos::Handle* Dos::open_handle(std::uint16_t number) {
  if (number >= kMaxHandles || handles_[number].device == Device::kClosed) return nullptr;
  return &handles_[number];
}

// Searches from 0, so a standard handle the program closed is given out again before 5 and upward.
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
  std::string folder;
  Opened opened =
      open_on_drive(drive_fd_, drive_path_, O_RDWR | O_CREAT, Unwritable::kRefuse, name, folder);
  if (opened.error != 0) {
    return refuse_name(regs, name, folder, opened.error, opened.reason);
  }
  Descriptor file(opened.fd);
  if (read_only(file.get())) {
    return refuse_name(regs, name, folder, kAccessDenied, "the file is read-only");
  }
  if (::ftruncate(file.get(), 0) != 0) {
    const int err = errno;
    return refuse_name(regs, name, folder, error_from_errno(err), std::strerror(err));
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
  std::string folder;
  // A file the host will not let the user write, but DOS sees writable, opens
  // to read and write on a host descriptor for reading: writes through it are
  // access denied (see transfer_error), a 0-byte one too.
  Opened opened =
      open_on_drive(drive_fd_, drive_path_, access, Unwritable::kOpenForReading, name, folder);
  if (opened.error != 0) {
    return refuse_name(regs, name, folder, opened.error, opened.reason);
  }
  Descriptor file(opened.fd);
  if (access != O_RDONLY && read_only(file.get())) {
    return refuse_name(regs, name, folder, kAccessDenied, "the file is read-only");
  }
  handles_[handle] = Handle{Device::kFile, file.release()};
  last_failed_open_.reset();
  succeed(regs, static_cast<std::uint16_t>(handle));
}

// name is copied into a string, so it must not be null; callers without a name pass "".
void Dos::refuse_name(Registers& regs, const char* name, std::string folder, std::uint16_t error,
                      std::string reason) {
  last_failed_open_ = FailedOpen{name, std::move(folder), std::move(reason), error};
  fail(regs, error);
}

void Dos::close(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  // Handles that lead to no device hold -1 and have nothing to close.
  if (handle->fd >= 0) ::close(handle->fd);
  *handle = Handle{};
  succeed(regs, 0);
}

void Dos::read(Registers& regs) {
  Handle* handle = open_handle(regs.bx);
  if (handle == nullptr) return fail(regs, kInvalidHandle);
  // Comes before the buffer check, so a read that moves no bytes succeeds even with a null buffer.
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
    // Truncating at the position also lengthens the file when the program has sought past its end.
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
  // CX is the high half of a signed distance: CX = FFFFh and DX = FFF0h give -16, which moves
  // backward from the current position or the end.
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
  // The new position must fit the 32 bits of DX:AX. Position 12345h returns DX = 1 and AX = 2345h;
  // on failure DX keeps its value.
  if (position < 0 || position > 0xFFFFFFFFLL) return fail(regs, kInvalidData);
  regs.dx = static_cast<std::uint16_t>(static_cast<std::uint64_t>(position) >> 16);
  succeed(regs, static_cast<std::uint16_t>(position));
}

}  // namespace pc
