// The editor's 13 parameters as the host names them: words for the window's
// title and for messages, the limits the editor's keys keep them in (the
// editor's own, from MORLEVAN.h), and the comma-separated list of --values and
// of the closing "values:" line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "MORLEVAN/MORLEVAN.h"

namespace host {

inline constexpr int kParameterCount = kNumber_Of_Values;
using ParameterValues = std::array<std::int16_t, kParameterCount>;

struct Parameter {
  std::string_view name;
  std::int16_t min;
  std::int16_t max;
};

inline constexpr std::array<Parameter, kParameterCount> kParameters = {{
    {"x start 1", kMin_Value, kMax_Value},
    {"y start 1", kMin_Value, kMax_Value},
    {"x start 2", kMin_Value, kMax_Value},
    {"y start 2", kMin_Value, kMax_Value},
    {"x spacing 1", kMin_Value, kMax_Value},
    {"y spacing 1", kMin_Value, kMax_Value},
    {"x spacing 2", kMin_Value, kMax_Value},
    {"y spacing 2", kMin_Value, kMax_Value},
    {"x speed 1", kMin_Value, kMax_Value},
    {"y speed 1", kMin_Value, kMax_Value},
    {"x speed 2", kMin_Value, kMax_Value},
    {"y speed 2", kMin_Value, kMax_Value},
    {"number of bobs", kMin_Bobs, kMax_Bobs},
}};
// Every one of the editor's values has its entry: a missing one would stand here unnamed.
static_assert(!kParameters.back().name.empty(), "a name and limits for every value");

// Rows of the picture from one entry of the editor's column to the next: entry
// i stands at row 8 i. Glyphs taller than this overlap the next entry.
inline constexpr int kColumnRowPitch = 8;

// Reads 13 comma-separated decimal values, each within its limits; blanks may
// follow a comma, and the list may start with "values:" as the closing line
// prints it. On failure returns false with `error` naming the value and its
// range.
bool parse_values(std::string_view list, ParameterValues& values, std::string& error);
// "a,b,...,m".
std::string format_values(const std::int16_t* values);
// The window title: "Morlevan — <parameter>: <value>" while the editor edits, just
// "Morlevan" on its closing screen, where no parameter is edited any more; then
// " — paused" while the front end holds the machine.
std::string title_for(int selected, const std::int16_t* values, bool closing_screen = false,
                      bool paused = false);

}  // namespace host
