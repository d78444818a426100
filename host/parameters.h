// The editor's 13 parameters as the host names them: words for the window's
// title and for messages, the limits the editor's keys keep them in, and the
// comma-separated list of --values and of the closing "values:" line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr int kParameterCount = 13;
using ParameterValues = std::array<std::int16_t, kParameterCount>;

struct Parameter {
  std::string_view name;
  std::int16_t min;
  std::int16_t max;
};

inline constexpr std::array<Parameter, kParameterCount> kParameters = {{
    {"x start 1", 0, 360},
    {"y start 1", 0, 360},
    {"x start 2", 0, 360},
    {"y start 2", 0, 360},
    {"x spacing 1", 0, 360},
    {"y spacing 1", 0, 360},
    {"x spacing 2", 0, 360},
    {"y spacing 2", 0, 360},
    {"x speed 1", 0, 360},
    {"y speed 1", 0, 360},
    {"x speed 2", 0, 360},
    {"y speed 2", 0, 360},
    {"number of bobs", 1, 100},
}};

// Reads 13 comma-separated decimal values, each within its limits; blanks may
// follow a comma, and the list may start with "values:" as the closing line
// prints it. On failure returns false with `error` naming the value and its
// range.
bool parse_values(std::string_view list, ParameterValues& values, std::string& error);
// "a,b,...,m".
std::string format_values(const std::int16_t* values);
// The window title: "Morlevan — <parameter>: <value>" while the editor edits, just
// "Morlevan" on its closing screen, where no parameter is edited any more.
std::string title_for(int selected, const std::int16_t* values, bool closing_screen = false);

}  // namespace host
