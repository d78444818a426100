// The gallery of effects to start from: values files in the folder presets/
// of the data folder, one an effect, in the order of their file names. An
// effect's name is its file name without the leading number, the dash after
// it and ".txt", its dashes read as spaces: 01-figure-eight.txt is
// "figure eight". Files not ending in ".txt", and hidden ones, are not
// effects. The window, the page and the command line read the same list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/parameters.h"

namespace host {

// The folder of the effects inside the data folder.
inline constexpr const char* kPresetsFolderName = "presets";

struct Preset {
  std::string name;
  std::filesystem::path file;
  ParameterValues values{};
};

// A file that could not be used: the name of its effect, and a message naming
// the file and what is wrong.
struct PresetProblem {
  std::string name;
  std::string message;
};

struct PresetList {
  std::vector<Preset> presets;  // those that read well, in the order of their file names
  std::vector<PresetProblem> problems;
};

// The name of the effect in the file `file_name`; empty when it names none
// (no ".txt", a hidden file, nothing left but the number).
std::string preset_name(std::string_view file_name);

// Reads every effect of `folder`. None, with the reason naming the folder in
// `error`, when the folder cannot be listed.
std::optional<PresetList> read_presets(const std::filesystem::path& folder, std::string& error);

// `name` as the effects are named: a dash stands for a space ("figure-eight"
// is "figure eight").
std::string spelled_as_preset(std::string_view name);

// The effect called `name` (spelled_as_preset); null when there is none.
const Preset* find_preset(const PresetList& list, std::string_view name);

// The names in their order, `separator` between them: "\n" for --list-presets,
// ", " for the message of an unknown name.
std::string preset_names(const PresetList& list, std::string_view separator);

}  // namespace host
