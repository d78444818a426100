// The font tool's files on the host: inputs read whole, from regular files
// only and up to a size, and the scratch folder in which the library's DOS
// reads and writes a font under a fixed name of its own. So the user's names
// are only ever host names, taken as given: none goes through DOS name rules
// (`\` and `:` as separators, `..`, 64 characters, case).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tool_files {

// Reads the whole of `path` into `bytes`. Only a regular file is read: a FIFO,
// a device or a folder is refused without waiting on it, and a file of more
// than `max_size` bytes before it is read. `what` names the kind of file in
// messages ("FONT file", "sheet file"). On failure false, with `error` naming
// the file, the folder it was looked for in and what is wrong.
bool read_input(const std::string& path, const std::string& what, std::size_t max_size,
                std::string& bytes, std::string& error);

// A new folder that only this user may enter, beside the file `beside`; it is
// removed with what it holds when the object goes or, when the program ends
// through exit() (as the library's fatal errors do) with it still there, at
// exit.
class ScratchFolder {
 public:
  static std::unique_ptr<ScratchFolder> create(const std::string& beside, std::string& error);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace tool_files
