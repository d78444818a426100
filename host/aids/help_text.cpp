/*
 * Builds the help's lines and labels from the tables of keys, commands and parameters, so that
 * their texts and limits are kept in those tables alone.
 */
#include "host/aids/help_text.h"

#include "host/aids/commands.h"
#include "host/core/parameters.h"

namespace host {

std::vector<KeyLine> key_lines() {
  std::vector<KeyLine> lines(kEditorKeyLines.begin(), kEditorKeyLines.end());
  for (const Command& command : commands()) lines.push_back(command.help);
  return lines;
}

// `i` is not checked here: it has to be an index of kParameters.
std::string range_of(int i) {
  const Parameter& p = kParameters[static_cast<std::size_t>(i)];
  return std::to_string(p.min) + "-" + std::to_string(p.max);
}

std::string entry_label(int i, bool selected) {
  std::string name(kParameters[static_cast<std::size_t>(i)].name);
  if (selected) name += "  " + range_of(i);
  return name;
}

}  // namespace host
