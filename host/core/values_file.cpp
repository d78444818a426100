/*
 * Turns the values into a two-line text and back. Reading goes through read_capped_file, whose
 * result tells parse_values_file whether the text is whole or cut. The parser walks the text line
 * by line, stops at the first fault and hands the values over only when the whole text has passed.
 * Writing builds the full text in memory, then replaces the file atomically.
 */
#include "host/core/values_file.h"

#include <cstdio>

#include "MORLEVAN/MORLEVAN.h"
#include "host/core/atomic_file.h"
#include "host/core/text_file.h"

namespace host {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into `text` and lives no longer than the buffer under it. A carriage return
// is not trimmed: the parser takes it off the line's end first.
std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A byte of a values line: printable ASCII or a tab. Comments may hold any
// text but control characters.
std::size_t first_foreign_byte(std::string_view line, bool comment) {
  if (comment) return first_binary_byte(line);
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return i;
  }
  return std::string_view::npos;
}

std::string byte_message(std::string_view line, std::size_t column) {
  char byte[8];
  // The cast to unsigned char keeps a byte such as 0xE9 from being sign-extended to 0xFFFFFFE9
  // where char is signed.
  std::snprintf(byte, sizeof byte, "0x%02X",
                static_cast<unsigned>(static_cast<unsigned char>(line[column])));
  return "column " + std::to_string(column + 1) + " holds the byte " + byte +
         ", which has no place in a values file (it is not plain text)";
}

}  // namespace

std::string values_file_text(const ParameterValues& values) {
  std::string text = "# ";
  for (int i = 0; i < kParameterCount; ++i) {
    if (i > 0) text += ", ";
    text += kParameters[static_cast<std::size_t>(i)].name;
  }
  return text + "\nvalues: " + format_values(values.data()) + "\n";
}

bool parse_values_file(std::string_view text, bool cut, const std::string& name,
                       ParameterValues& values, std::string& error) {
  // Left in place, the mark would stand before the '#' of a first comment line, which would then
  // be refused for its byte 0xEF.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  if (text.empty() && !cut) {
    error = name + ": the file is empty; a values file holds a line such as 'values: " +
            format_values(kStart_Values) + "'";
    return false;
  }
  if (cut) {
    // The line the cut falls in is incomplete: it is judged only for its length.
    std::size_t newline = text.rfind('\n');
    // With no newline the whole text is the tail. A short tail is dropped, so half a values line
    // is not reported as a bad one; a tail over the limit stays, and the loop below refuses it.
    std::size_t tail = newline == std::string_view::npos ? 0 : newline + 1;
    if (text.size() - tail <= kMaxValuesLineLength) text = text.substr(0, tail);
  }
  ParameterValues parsed{};
  int values_line = 0;
  int line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A newline at the very end starts no further line: "a\n" counts as one line.
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++line_number;
    std::string where = name + ":" + std::to_string(line_number) + ": ";
    if (line.size() > kMaxValuesLineLength) {
      error = where + "the line is longer than " + std::to_string(kMaxValuesLineLength) +
              " characters; a values file has two short lines";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view content = trim(line);
    bool comment = !content.empty() && content.front() == '#';
    // The untrimmed line is searched, so that the column reported counts leading blanks too.
    if (std::size_t bad = first_foreign_byte(line, comment); bad != std::string_view::npos) {
      error = where + byte_message(line, bad);
      return false;
    }
    if (content.empty() || comment) continue;
    if (values_line != 0) {
      error =
          where + "a second values line (the first is line " + std::to_string(values_line) + ")";
      return false;
    }
    // `content` is not empty here, so content[0] exists. Bare numbers without "values:" pass this
    // test as well, and parse_values judges the rest.
    bool values_like =
        content.substr(0, 7) == "values:" || (content[0] >= '0' && content[0] <= '9');
    if (!values_like) {
      std::string shown(content.substr(0, 24));
      if (content.size() > 24) shown += "...";
      error = where + "'" + shown + "' is neither a comment (#) nor a values line";
      return false;
    }
    std::string why;
    if (!parse_values(content, parsed, why)) {
      error = where + why;
      return false;
    }
    // Line numbers start at 1, so 0 keeps meaning that no values line was found yet.
    values_line = line_number;
  }
  if (cut) {
    error = name + ": the file goes on past " + std::to_string(kMaxValuesFileBytes) +
            " bytes (at line " + std::to_string(line_number + 1) +
            "); a values file is a comment line and a values line";
    return false;
  }
  if (values_line == 0) {
    error = name + ": no values line; lines 1 to " + std::to_string(line_number) +
            " hold only comments and blanks";
    return false;
  }
  values = parsed;
  return true;
}

bool read_values_file(const std::string& path, ParameterValues& values, std::string& error) {
  std::string text;
  switch (read_capped_file(path, kMaxValuesFileBytes, text, error)) {
    case ReadResult::kMissing:
      // read_capped_file leaves `error` unset for a missing file, so the message is made here; for
      // kFailed it has already written one.
      error = "cannot read " + path + ": no such file";
      return false;
    case ReadResult::kFailed:
      return false;
    case ReadResult::kTooLarge:
      return parse_values_file(text, true, path, values, error);
    case ReadResult::kRead:
      break;
  }
  return parse_values_file(text, false, path, values, error);
}

bool write_values_file(const std::string& path, const ParameterValues& values, std::string& error) {
  std::string text = values_file_text(values);
  return write_file_atomically(path, text.data(), text.size(), error);
}

}  // namespace host
