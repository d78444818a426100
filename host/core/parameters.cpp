/*
 * Turns a comma-separated list of parameter values into numbers and back, and builds the window's
 * title. Parsing goes through the list once, a start offset standing at the value being read, and
 * checks each value against the kParameters entry of the same index. The first fault ends it with
 * a message. Text from format_values can be parsed again as long as its values are within their
 * limits.
 */
#include "host/core/parameters.h"

#include <algorithm>
#include <charconv>

#include "host/core/shown_text.h"

namespace host {

namespace {

constexpr std::string_view kValuesPrefix = "values:";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

}  // namespace

bool parse_values(std::string_view list, ParameterValues& values, std::string& error) {
  // Filled first and copied out only after the last value passes, so a refused list leaves the
  // caller's values as they were.
  ParameterValues parsed{};
  // The closing line as printed, "values: a,b,...", is taken as it is.
  std::size_t start = 0;
  if (list.substr(0, kValuesPrefix.size()) == kValuesPrefix)
    start = skip_blanks(list, kValuesPrefix.size());
  const std::string_view given_list = list.substr(start);
  for (int i = 0; i < kParameterCount; ++i) {
    // Blanks are skipped only in front of a value: "1 ,2" is refused, since the blank stays in the
    // text of the first.
    if (i > 0) start = skip_blanks(list, start);  // "a, b" as well as "a,b"
    std::size_t end = list.find(',', start);
    bool last = i == kParameterCount - 1;
    // The last value must have no comma after it and every earlier one must have one, so 12 values
    // and 14 values both end here.
    if (last != (end == std::string_view::npos)) {
      std::size_t given =
          given_list.empty()
              ? 0
              : static_cast<std::size_t>(std::count(given_list.begin(), given_list.end(), ',')) + 1;
      error = std::to_string(kParameterCount) + " comma-separated values are needed, got " +
              std::to_string(given);
      return false;
    }
    std::string_view text = list.substr(start, last ? std::string_view::npos : end - start);
    const Parameter& p = kParameters[static_cast<std::size_t>(i)];
    std::string where = "value " + std::to_string(i + 1) + " (" + std::string(p.name) + ")";
    std::string range = std::to_string(p.min) + " to " + std::to_string(p.max);
    long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12x" is refused although its digits parse.
    if (text.empty() || ec == std::errc::invalid_argument || ptr != text.data() + text.size()) {
      error = where + " is '" + quoted_text(text) + "', not a whole number from " + range;
      return false;
    }
    // A number too large for long leaves value at 0, which could lie within the limits, so the
    // error code is tested too.
    if (ec == std::errc::result_out_of_range || value < p.min || value > p.max) {
      error = where + " is " + quoted_text(text) + ", outside its range " + range;
      return false;
    }
    parsed[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value);
    start = end + 1;
  }
  values = parsed;
  return true;
}

std::string format_values(const std::int16_t* values) {
  std::string text;
  for (int i = 0; i < kParameterCount; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string title_for(int selected, const std::int16_t* values, bool closing_screen, bool paused) {
  std::string title = "Morlevan";
  if (!closing_screen && selected >= 0 && selected < kParameterCount)
    title += " \u2014 " + std::string(kParameters[static_cast<std::size_t>(selected)].name) + ": " +
             std::to_string(values[selected]);
  if (paused) title += " \u2014 paused";
  return title;
}

}  // namespace host
