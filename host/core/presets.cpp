/*
 * Builds the list of effects from a folder's values files and looks effects up by name. The files
 * are first gathered in a sorted map, then each goes through three tests: a printable name, a name
 * not yet taken, and values that read well. One that fails is recorded as a problem and the rest
 * go on; only a folder that cannot be opened fails the whole call.
 */
#include "host/core/presets.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "host/core/values_file.h"

namespace host {

namespace {

constexpr std::string_view kExtension = ".txt";

std::string with_spaces(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  return spaced;
}

}  // namespace

std::string preset_name(std::string_view file_name) {
  // The size test comes before the subtraction, which would wrap for a name shorter than the
  // extension.
  if (file_name.empty() || file_name.front() == '.' || file_name.size() <= kExtension.size() ||
      file_name.substr(file_name.size() - kExtension.size()) != kExtension)
    return "";
  std::string_view stem = file_name.substr(0, file_name.size() - kExtension.size());
  std::size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
  // Digits go only together with a dash right after them: "01-figure-eight" loses three
  // characters, while "3d-spin" keeps its 3. A stem of digits alone names nothing, and "01-"
  // leaves an empty name.
  if (digits > 0 && digits < stem.size() && stem[digits] == '-')
    stem.remove_prefix(digits + 1);
  else if (digits == stem.size())
    return "";
  return with_spaces(stem);
}

std::optional<PresetList> read_presets(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) {
    error = "cannot list the effects in " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Sorted by file name, byte by byte, whatever order the folder lists them in.
  std::map<std::string, std::filesystem::path> files;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string file_name = entry.path().filename().string();
    if (!preset_name(file_name).empty()) files.emplace(file_name, entry.path());
  }
  PresetList list;
  // Different files can give one name, as "01-spin.txt" and "02-spin.txt" do. The first in sorted
  // order takes it, and keeps it even if its values then fail to read.
  std::map<std::string, std::string> first_file_of_name;
  for (const auto& [file_name, path] : files) {
    Preset preset{preset_name(file_name), path, {}};
    std::string why;
    // Bytes above 7Fh fail whether char is signed or not: they are below ' ' in the one case and
    // above '~' in the other.
    if (std::any_of(preset.name.begin(), preset.name.end(),
                    [](char c) { return c < ' ' || c > '~'; })) {
      list.problems.push_back(
          {preset.name, path.string() +
                            ": the file's name holds a character outside printable ASCII, "
                            "which the window's font cannot show; it is left out"});
      continue;
    }
    if (auto [taken, fresh] = first_file_of_name.emplace(preset.name, file_name); !fresh) {
      list.problems.push_back({preset.name, path.string() + ": the effect '" + preset.name +
                                                "' is already the file " + taken->second +
                                                "; it is left out"});
      continue;
    }
    if (!read_values_file(path.string(), preset.values, why)) {
      list.problems.push_back(
          {preset.name, why + "; the effect '" + preset.name + "' is left out"});
      continue;
    }
    list.presets.push_back(std::move(preset));
  }
  return list;
}

std::string spelled_as_preset(std::string_view name) {
  return with_spaces(name);
}

// The result points into the list, so it holds only while the list lives and its presets are not
// moved.
const Preset* find_preset(const PresetList& list, std::string_view name) {
  const std::string wanted = spelled_as_preset(name);
  for (const Preset& preset : list.presets)
    if (preset.name == wanted) return &preset;
  return nullptr;
}

std::string preset_names(const PresetList& list, std::string_view separator) {
  std::string names;
  for (const Preset& preset : list.presets)
    names.append(names.empty() ? "" : separator).append(preset.name);
  return names;
}

}  // namespace host
