/*
 * Guards the frame folder in two steps: check looks without changing anything, while claim creates
 * the folder, locks it and runs check again under the lock. The returned object owns the
 * descriptor that carries the lock, so the claim lasts as long as the object.
 */
#include "host/run/dump_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/control/run_control.h"

namespace host {

bool DumpFolder::check(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return true;
  if (!std::filesystem::is_directory(dir, ec)) {
    error = "--dump-frames: " + dir + " is not a folder";
    return false;
  }
  if (std::string frame = RunControl::first_dump_in(dir); !frame.empty()) {
    error = "--dump-frames: " + dir + " already holds frames (" + frame +
            "); give a new or empty folder, or remove them";
    return false;
  }
  return true;
}

std::unique_ptr<DumpFolder> DumpFolder::claim(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "--dump-frames: cannot create the folder " + dir + ": " + ec.message();
    return nullptr;
  }
  // Close-on-exec matters for the claim: a flock belongs to the open file description, so a
  // program started with an inherited copy could hold the lock after this run ends.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "--dump-frames: cannot open the folder " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  // Wrapped before locking, so that the failing returns below close the descriptor.
  std::unique_ptr<DumpFolder> folder(new DumpFolder(fd));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK
                ? "--dump-frames: another run is writing its frames into " + dir
                : "--dump-frames: cannot claim the folder " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!check(dir, error)) return nullptr;
  return folder;
}

DumpFolder::~DumpFolder() {
  ::close(fd_);
}

}  // namespace host
