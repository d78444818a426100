// The manuals keep up with the programs: every option a program's --help
// lists is described in its man page, and the editor's in the README too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = MORLEVAN_BINARY_DIR;
const fs::path kSource = MORLEVAN_SOURCE_DIR;

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The long options named at the start of a line of `program --help`.
std::set<std::string> options_in_help(const std::string& program) {
  // Tests run side by side: the file is this process's own.
  const fs::path out =
      fs::temp_directory_path() / ("manual-help-" + program + "-" + std::to_string(getpid()));
  const pid_t pid =
      test_support::start_process({(kBuild / program).string(), "--help"}, {}, out, "/dev/null");
  EXPECT_EQ(test_support::wait_for_exit(pid), 0) << program << " --help";
  const std::string help = test_support::read_file(out);
  fs::remove(out);
  std::set<std::string> options;
  for (const std::string& line : lines_of(help)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line.compare(start, 2, "--") != 0) continue;
    options.insert(line.substr(start, line.find_first_of(" =", start) - start));
  }
  return options;
}

// Whether `text` at `at` holds `word` followed by one of `ends` or its end.
bool word_at(const std::string& text, std::size_t at, const std::string& word, const char* ends) {
  if (text.compare(at, word.size(), word) != 0) return false;
  const std::size_t after = at + word.size();
  return after == text.size() || std::strchr(ends, text[after]) != nullptr;
}

// Whether a line of the man page starts with `option` in bold, as the term
// of an entry does (.B, .BI or .BR, the dashes written \-).
bool page_describes(const std::string& page, const std::string& option) {
  std::string roff;
  for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  for (const std::string& line : lines_of(page))
    for (const char* macro : {".B ", ".BI ", ".BR "})
      if (line.starts_with(macro) && word_at(line, std::strlen(macro), roff, " \"")) return true;
  return false;
}

struct Manual {
  const char* program;
  const char* page;
};

class ManualTest : public ::testing::TestWithParam<Manual> {};

TEST_P(ManualTest, EveryOptionOfTheHelpIsInTheManPage) {
  const std::set<std::string> options = options_in_help(GetParam().program);
  ASSERT_GE(options.size(), 2u) << "no options read from " << GetParam().program << " --help";
  const std::string page = test_support::read_file(kSource / "docs/man" / GetParam().page);
  ASSERT_FALSE(page.empty());
  for (const std::string& option : options)
    EXPECT_TRUE(page_describes(page, option))
        << option << " is not described in " << GetParam().page;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualTest,
                         ::testing::Values(Manual{"morlevan", "morlevan.1"},
                                           Manual{"morlevan-font", "morlevan-font.1"}),
                         [](const ::testing::TestParamInfo<Manual>& param_info) {
                           std::string name = param_info.param.program;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Whether a row of one of the README's tables starts with `option` (alone or with
// its value, maybe after another option of the same meaning: "| `--help`, `--version` |").
bool readme_row_names(const std::string& readme, const std::string& option) {
  for (const std::string& line : lines_of(readme)) {
    if (!line.starts_with("| `")) continue;
    const std::size_t first_cell_end = line.find(" |", 2);
    for (std::size_t at = line.find('`'); at < first_cell_end; at = line.find('`', at + 1)) {
      if (word_at(line, at + 1, option, " `")) return true;
      at = line.find('`', at + 1);  // past this name's closing quote
      if (at == std::string::npos) break;
    }
  }
  return false;
}

TEST(Readme, EveryOptionOfTheEditorIsInItsTableOfOptions) {
  const std::string readme = test_support::read_file(kSource / "README.md");
  ASSERT_FALSE(readme.empty());
  for (const std::string& option : options_in_help("morlevan"))
    EXPECT_TRUE(readme_row_names(readme, option))
        << option << " has no row in the README's table of options";
}

}  // namespace
