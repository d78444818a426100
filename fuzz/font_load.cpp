// libFuzzer target: the font reader over arbitrary file contents.
//
// Each input is written as a font file into a folder of its own and read by
// font::load through a machine whose DOS current directory is that folder;
// the font is then destroyed. One machine serves every input: the reader
// leaves it as it found it (every file it opens it closes).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "lib/FONT.h"
#include "platform/machine.h"

namespace {

std::filesystem::path make_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "morlevan-fuzz-font-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

class Harness {
 public:
  Harness() : folder_(make_folder()), machine_(folder_) { machine_.make_current(); }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void load(const std::uint8_t* data, std::size_t size) {
    {
      std::ofstream out(folder_ / "fuzz.fnt", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      if (!out) std::abort();
    }
    font Font("fuzz.fnt");
    Font.load();
  }

 private:
  std::filesystem::path folder_;
  pc::Machine machine_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  harness.load(data, size);
  return 0;
}
