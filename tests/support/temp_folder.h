// A temporary folder of a test's own. Header-only and free of GoogleTest, so
// that the benchmarks can use it too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

// A new folder in the system's temporary folder, named after `prefix`; as
// mkdtemp makes it, only its owner reaches it (mode 0700). The caller removes it.
inline std::filesystem::path make_temp_dir(const std::string& prefix = "morlevan-test") {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return std::filesystem::canonical(pattern);
}

// A new folder (make_temp_dir), used as its path, removed with all it holds
// when it goes out of scope, however the test ends: the folder it made, even
// if its path is changed.
class TempFolder : public std::filesystem::path {
 public:
  TempFolder() : std::filesystem::path(make_temp_dir()), made_(*this) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(made_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

 private:
  std::filesystem::path made_;
};

}  // namespace test_support
