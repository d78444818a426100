// libFuzzer target: the font reader over arbitrary file contents.
//
// Each input is written as a font file into a folder of its own and read by
// font::load through a machine whose DOS current directory is that folder;
// the font is then destroyed. One machine serves every input: the reader
// leaves it as it found it (every file it opens it closes).
//
// The corpus holds small hand-made fonts and three whose packed glyphs pass
// the reader's 64,000-byte read block, built by morlevan-font from hex sheets
// of seven 100x100 glyphs of pseudo-random pixels:
//   valid-two-blocks.fnt                     a literal run crosses the end of
//                                            the first block;
//   damaged-cut-in-second-block.fnt          the same, cut 40 bytes into the
//                                            second block, inside that run;
//   valid-two-blocks-control-ends-first.fnt  the first block ends with a
//                                            control byte, its run's data all
//                                            in the second block.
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
