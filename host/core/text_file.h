// Reading a small text file that the user or an earlier run wrote (a values
// file, the window's settings): at most a given number of bytes are read, so a
// huge or endless file costs no more than that, and only a regular file is
// opened, so a folder, a device or a pipe is refused instead of blocking.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

enum class ReadResult {
  kRead,      // `text` holds the whole file
  kTooLarge,  // `text` holds the first `max_bytes` + 1 bytes
  kMissing,   // no file of that name
  kFailed,    // `error` names the file and why
};

ReadResult read_capped_file(const std::string& path, std::size_t max_bytes, std::string& text,
                            std::string& error);

// Reads from the open file `fd` until its end or `max_bytes` + 1 bytes, so
// that a file longer than `max_bytes` shows as one; 0, or the errno of a
// failed read, with `text` then empty.
int read_capped(int fd, std::size_t max_bytes, std::string& text);

// The first byte of `line` that has no place in a text line (a control
// character other than a tab), or npos.
std::size_t first_binary_byte(std::string_view line);

}  // namespace host
