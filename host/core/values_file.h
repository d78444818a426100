// A file that keeps the 13 values: a comment line naming them, then the line
// the program prints at its end, for example
//
//   # x start 1, y start 1, ..., number of bobs
//   values: 0,0,0,0,10,10,10,10,1,2,3,4,15
//
// On reading, comment lines (starting with '#') and blank lines are skipped
// and exactly one values line is taken, as --values takes it. Reading stops
// after kMaxValuesFileBytes, so a file of any size costs no more than that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/parameters.h"

namespace host {

inline constexpr std::size_t kMaxValuesFileBytes = 16 * 1024;
inline constexpr std::size_t kMaxValuesLineLength = 1024;

// The whole text of a values file for `values`.
std::string values_file_text(const ParameterValues& values);

// Reads the values from `text`, the contents of the file `name` (cut after
// kMaxValuesFileBytes when `cut`). On failure returns false with `error`
// naming the file, the line ("NAME:LINE: ...") and what is wrong there.
bool parse_values_file(std::string_view text, bool cut, const std::string& name,
                       ParameterValues& values, std::string& error);

// Reads the file at `path`; on failure false with the reason in `error`.
bool read_values_file(const std::string& path, ParameterValues& values, std::string& error);

// Writes the file beside `path` and renames it into place; on failure false
// with the reason, naming the file, in `error`, and `path` as it was.
bool write_values_file(const std::string& path, const ParameterValues& values, std::string& error);

}  // namespace host
