/*
 * Converts the window's settings to and from lines of a name and a number. The parser checks each
 * line against one table of names and ranges, gathers the numbers in a map, and builds the
 * settings only once the whole text has passed. Reading gives complete settings or none, with a
 * warning unless the file is simply missing. Writing makes the folders first, then replaces the
 * file atomically.
 */
#include "host/core/window_config.h"

#include <charconv>
#include <map>

#include "host/core/atomic_file.h"
#include "host/core/text_file.h"
#include "host/core/xdg_paths.h"

namespace host {

namespace {

// The carriage return is trimmed too, so lines ending in "\r\n" are read like the others.
std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be the number: "960px" stops at 'p' and is refused, as are an empty text and
// a leading '+'. A number too large for int comes back as an error code. `value` may have been
// changed even when the result is false.
bool parse_int(std::string_view text, int min, int max, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// Both bounds are allowed values.
struct Field {
  int min, max;
};

// The names are string literals, so the views used as keys stay valid for the whole run.
const std::map<std::string_view, Field>& fields() {
  static const std::map<std::string_view, Field> kFields = {
      {"width", {1, kMaxWindowSide}},
      {"height", {1, kMaxWindowSide}},
      {"x", {-kMaxWindowSide, kMaxWindowSide}},
      {"y", {-kMaxWindowSide, kMaxWindowSide}},
      {"fullscreen", {0, 1}},
  };
  return kFields;
}

}  // namespace

std::string window_config_text(const WindowConfig& c) {
  std::string text = "# Morlevan's window, written when the window closes\n";
  text += "width " + std::to_string(c.width) + "\nheight " + std::to_string(c.height) + "\n";
  // The position is written as a pair or left out, because parse_window_config refuses one
  // coordinate without the other.
  if (c.x && c.y) text += "x " + std::to_string(*c.x) + "\ny " + std::to_string(*c.y) + "\n";
  text += std::string("fullscreen ") + (c.fullscreen ? "1" : "0") + "\n";
  return text;
}

bool parse_window_config(std::string_view text, WindowConfig& config, std::string& why) {
  std::map<std::string_view, int> seen;
  int line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++line_number;
    std::string where = "line " + std::to_string(line_number) + ": ";
    // This comes before comments are skipped, so a control character in a comment also makes the
    // file unusable.
    if (first_binary_byte(line) != std::string_view::npos) {
      why = where + "not text";
      return false;
    }
    if (line.empty() || line.front() == '#') continue;
    std::size_t blank = line.find_first_of(" \t");
    std::string_view name = line.substr(0, blank);
    // A name alone, such as "width", gets an empty value, which parse_int then refuses.
    std::string_view value = blank == std::string_view::npos ? "" : trim(line.substr(blank));
    auto field = fields().find(name);
    if (field == fields().end()) {
      why = where + "unknown setting '" + std::string(name.substr(0, 32)) + "'";
      return false;
    }
    int number = 0;
    if (!parse_int(value, field->second.min, field->second.max, number)) {
      why = where + std::string(name) + " is '" + std::string(value.substr(0, 32)) +
            "', not a whole number from " + std::to_string(field->second.min) + " to " +
            std::to_string(field->second.max);
      return false;
    }
    // emplace keeps the first number and returns false in `second` when the name is already there,
    // which is how a repeated setting is noticed.
    if (!seen.emplace(field->first, number).second) {
      why = where + std::string(name) + " is given twice";
      return false;
    }
  }
  for (std::string_view needed : {"width", "height", "fullscreen"})
    if (!seen.count(needed)) {
      why = "no " + std::string(needed) + " line";
      return false;
    }
  // Each count is 0 or 1, so they differ exactly when one coordinate is given alone.
  if (seen.count("x") != seen.count("y")) {
    why = "a position needs both x and y";
    return false;
  }
  // Filled apart from `config`, which stays untouched on each failure above. The operator[] of a
  // map would add a missing name with the value 0, so the names are checked first, and x and y are
  // read only if present.
  WindowConfig c;
  c.width = seen["width"];
  c.height = seen["height"];
  c.fullscreen = seen["fullscreen"] == 1;
  if (seen.count("x")) {
    c.x = seen["x"];
    c.y = seen["y"];
  }
  config = c;
  return true;
}

std::optional<WindowConfig> read_window_config(const std::string& path, std::string& warning) {
  std::string text, error;
  switch (read_capped_file(path, kMaxWindowConfigBytes, text, error)) {
    case ReadResult::kMissing:
      // No warning here: without a file there is nothing to report, and the caller just gets no
      // settings.
      return std::nullopt;
    case ReadResult::kFailed:
      warning = error + "; the window opens as by default and the file is left as it is";
      return std::nullopt;
    case ReadResult::kTooLarge:
      warning = path + " is longer than " + std::to_string(kMaxWindowConfigBytes) +
                " bytes, so it is ignored and left as it is; the window opens as by default";
      return std::nullopt;
    case ReadResult::kRead:
      break;
  }
  WindowConfig config;
  std::string why;
  if (!parse_window_config(text, config, why)) {
    warning = path + " is damaged (" + why +
              "), so it is ignored and left as it is (remove it to have the window's settings "
              "kept again); the window opens as by default";
    return std::nullopt;
  }
  return config;
}

bool write_window_config(const std::string& path, const WindowConfig& config, std::string& error) {
  // The temporary file is created in the destination's folder, so that folder has to exist before
  // the write.
  if (!make_parent_folders(path, error)) return false;
  std::string text = window_config_text(config);
  return write_file_atomically(path, text.data(), text.size(), error);
}

}  // namespace host
