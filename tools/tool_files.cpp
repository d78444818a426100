#include "tools/tool_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/core/text_file.h"

namespace tool_files {

namespace {

namespace fs = std::filesystem;

// The folder a relative or absolute path is looked for in, absolute.
std::string folder_of(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return "the current folder";
  std::string folder = absolute.parent_path().lexically_normal().string();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Scratch folders not yet removed, removed at exit: exit() destroys no object
// on the stack.
std::set<std::string>& pending_folders() {
  static std::set<std::string>* const folders = [] {
    auto* set = new std::set<std::string>;  // never destroyed: the exit handler uses it
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& path : pending_folders()) fs::remove_all(path, ignored);
    });
    return set;
  }();
  return *folders;
}

}  // namespace

bool read_input(const std::string& path, const std::string& what, std::size_t max_size,
                std::string& bytes, std::string& error) {
  // Without blocking: opening a FIFO for reading would wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    error = "Unable to open " + what + " " + path + " in " + folder_of(path) + ": " +
            std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + " is " + kind_of(info.st_mode) + ", not a " + what;
    return false;
  }
  const auto too_big = [&](std::size_t size) {
    error = path + " has " + std::to_string(size) + " bytes, more than the " +
            std::to_string(max_size) + " a " + what + " may have";
    return false;
  };
  if (static_cast<std::uintmax_t>(info.st_size) > max_size) {
    return too_big(static_cast<std::size_t>(info.st_size));
  }
  // One byte past the limit is read, so that a file growing meanwhile is caught too.
  if (int failed = host::read_capped(file.get(), max_size, bytes); failed != 0) {
    error = "cannot read " + path + ": " + std::strerror(failed);
    return false;
  }
  if (bytes.size() > max_size) return too_big(bytes.size());
  bytes.shrink_to_fit();
  return true;
}

std::unique_ptr<ScratchFolder> ScratchFolder::create(const std::string& beside,
                                                     std::string& error) {
  const std::size_t slash = beside.rfind('/');
  std::string pattern = slash == std::string::npos ? std::string() : beside.substr(0, slash + 1);
  pattern += ".morlevan-font-XXXXXX";
  // Made 0700 by mkdtemp: no other user sees the font meanwhile.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary folder beside " + beside + ": " + std::strerror(errno);
    return nullptr;
  }
  pending_folders().insert(pattern);
  return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(pattern)));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  pending_folders().erase(path_);
}

}  // namespace tool_files
