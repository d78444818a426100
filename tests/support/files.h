// A file's bytes, for the tests that check what a program wrote. Header-only
// and free of GoogleTest, so that the benchmarks can use it too.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder made inside `base` deeper than the longest path the system takes in
// one call (PATH_MAX, 4096), one component at a time; its whole path, and a
// descriptor of it that reads its files without that path. Removed with what
// it holds, by rm, when destroyed.
class DeepFolder {
 public:
  explicit DeepFolder(const std::filesystem::path& base, std::size_t length = 5000)
      : base_(base / "deep"), path_(base_.string()) {
    ::mkdir(path_.c_str(), 0700);
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY);
    const std::string component(200, 'd');
    while (fd_ >= 0 && path_.size() <= length) {
      if (::mkdirat(fd_, component.c_str(), 0700) != 0) break;
      int next = ::openat(fd_, component.c_str(), O_PATH | O_DIRECTORY);
      ::close(fd_);
      fd_ = next;
      path_ += "/" + component;
    }
  }
  ~DeepFolder() {
    if (fd_ >= 0) ::close(fd_);
    const std::string remove = "rm -rf '" + base_.string() + "'";
    [[maybe_unused]] const int removed = std::system(remove.c_str());
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  bool made(std::size_t length = 5000) const { return fd_ >= 0 && path_.size() > length; }
  const std::string& path() const { return path_; }
  // The file's bytes, read through the folder's descriptor; empty when it cannot be read.
  std::string read(const std::string& name) const {
    int file = ::openat(fd_, name.c_str(), O_RDONLY);
    if (file < 0) return {};
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(file);
    return bytes;
  }

 private:
  std::filesystem::path base_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace test_support
