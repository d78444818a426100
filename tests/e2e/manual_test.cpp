// The manuals keep up with the programs: every option a program's --help
// lists is described in its man page, and the editor's in the README too; so is
// every key of the table of commands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/aids/commands.h"
#include "host/keys/pc_keys.h"
#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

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

// What `program --help` prints.
std::string help_of(const std::string& program) {
  const test_support::TempFolder dir;
  const test_support::Ran ran = test_support::run_process({(kBuild / program).string(), "--help"},
                                                          dir, "help.txt", "/dev/null");
  EXPECT_EQ(ran.exit_code, 0) << program << " --help";
  return ran.out;
}

// The long options named at the start of a line of a --help text, each with
// the word after it ("FILE", "N"; empty for an option without a value).
std::map<std::string, std::string> options_with_values(const std::string& help) {
  std::map<std::string, std::string> options;
  for (const std::string& line : lines_of(help)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line.compare(start, 2, "--") != 0) continue;
    const std::size_t end = line.find_first_of(" =", start);
    const std::string option = line.substr(start, end - start);
    std::string value;
    if (end != std::string::npos && line.compare(end, 2, "  ") != 0) {
      const std::size_t value_end = line.find(' ', end + 1);
      value =
          line.substr(end + 1, value_end == std::string::npos ? value_end : value_end - end - 1);
    }
    options[option] = value;
  }
  return options;
}

// The long options named at the start of a line of `program --help`.
std::set<std::string> options_in_help(const std::string& program) {
  std::set<std::string> options;
  for (const auto& [option, value] : options_with_values(help_of(program))) options.insert(option);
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

// The part of `text` from `first` to the next `last`, or nothing.
std::string passage(const std::string& text, const std::string& first, const std::string& last) {
  const std::size_t from = text.find(first);
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(last, from);
  return to == std::string::npos ? std::string() : text.substr(from, to - from);
}

// Whether `text` holds `word` followed by one of `ends` or its end.
bool names_word(const std::string& text, const std::string& word, const char* ends) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (word_at(text, at, word, ends)) return true;
  return false;
}

// Every option of the editor's --help that takes a file or a folder (FILE,
// DIR) is named where --help and the man page say what relative names are
// relative to.
// A key of the table of commands as the manuals spell it: the modifiers it needs, then the key
// ("Ctrl+Shift+Z", "Alt+Enter", ".").
std::string spelled(const host::KeyBinding& binding) {
  std::string name(host::pc_key_entry(binding.key)->name);
  if (name == "period") name = ".";
  if (name == "pagedown") name = "PgDn";
  if (name == "pageup") name = "PgUp";
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  const auto held = [](host::Modifier m) { return m == host::Modifier::kHeld; };
  return std::string(held(binding.ctrl) ? "Ctrl+" : "") + (held(binding.alt) ? "Alt+" : "") +
         (held(binding.shift) ? "Shift+" : "") + name;
}

// The lines of `text` from the one that starts with `first` to the first after it that
// `ends` says is past the section.
std::string section_of(const std::string& text, const std::string& first,
                       bool (*ends)(const std::string&)) {
  std::string section;
  bool in = false;
  for (const std::string& line : lines_of(text)) {
    if (!in && line.starts_with(first))
      in = true;
    else if (in && ends(line))
      break;
    if (in) section += line + "\n";
  }
  return section;
}

// Whether `words` stands in `text` as a whole: neither a letter nor a '+' next to it.
bool names_whole(const std::string& text, const std::string& words) {
  const auto joins = [](char c) {
    return c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    const std::size_t end = at + words.size();
    if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end]))) return true;
  }
  return false;
}

TEST(Keys, EveryKeyOfTheCommandsIsInTheReadmeAndTheManPage) {
  const std::string readme =
      section_of(test_support::read_file(kSource / "README.md"), "### Keys of the window",
                 [](const std::string& line) { return line.starts_with("#"); });
  const std::string page = section_of(
      test_support::read_file(kSource / "docs/man/morlevan.1"), ".SS Keys of the window",
      [](const std::string& line) { return line.starts_with(".SS") || line.starts_with(".SH"); });
  ASSERT_FALSE(readme.empty()) << "the README has no section of the window's keys";
  ASSERT_FALSE(page.empty()) << "the man page has no section of the window's keys";
  for (const host::Command& command : host::commands())
    for (const host::KeyBinding& binding : command.keys) {
      const std::string key = spelled(binding);
      EXPECT_TRUE(names_whole(readme, key))
          << key << " (" << command.name << ") is not among the README's keys of the window";
      EXPECT_TRUE(names_whole(page, key))
          << key << " (" << command.name << ") is not among the man page's keys";
    }
}

TEST(RelativeNames, EveryOptionWithAFileOrFolderIsNamedInTheHelpAndTheManPage) {
  const std::string help = help_of("morlevan");
  std::set<std::string> path_options;
  for (const auto& [option, value] : options_with_values(help))
    if (value == "FILE" || value == "DIR") path_options.insert(option);
  ASSERT_GE(path_options.size(), 4u) << "no options with FILE or DIR read from --help";
  const std::string help_words = passage(help, "Relative file and folder names", "started in");
  ASSERT_FALSE(help_words.empty()) << "--help says nothing of relative names";
  const std::string page = test_support::read_file(kSource / "docs/man/morlevan.1");
  const std::string page_words = passage(page, "Relative paths given to", "are relative to");
  ASSERT_FALSE(page_words.empty()) << "the man page says nothing of relative paths";
  for (const std::string& option : path_options) {
    EXPECT_TRUE(names_word(help_words, option, ",)"))
        << option << " is not among --help's relative names: " << help_words;
    std::string roff;
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(names_word(page_words, roff, " \n"))
        << option << " is not among the man page's relative paths";
  }
}

// The commands of the README's code block that follows `lead`, as one script.
std::string commands_after(const std::string& readme, const std::string& lead) {
  const std::size_t at = readme.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = readme.find("```sh\n", at);
  if (from == std::string::npos) return {};
  const std::size_t start = from + 6;
  const std::size_t end = readme.find("```", start);
  return end == std::string::npos ? std::string() : readme.substr(start, end - start);
}

// The width and height of a PNG, or of a GIF's logical screen; 0 by 0 for another file.
std::pair<int, int> size_of(const fs::path& picture) {
  if (std::optional<test_support::PngPicture> png = test_support::read_png(picture))
    return {png->width, png->height};
  const std::string bytes = test_support::read_file(picture);
  if (!bytes.starts_with("GIF89a") || bytes.size() < 10) return {0, 0};
  auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
  return {byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
}

// The pictures at the top of the README are what its own commands make, in
// the window's 4:3 shape at twice the picture, as the window first shows it.
TEST(Readme, ThePicturesAtTheTopAreWhatItsCommandsMakeAsTheWindowShowsThem) {
  const std::string readme = test_support::read_file(kSource / "README.md");
  const std::string script = commands_after(readme, "The pictures at the top");
  ASSERT_NE(script.find("build/morlevan"), std::string::npos) << "no commands found";
  // The commands run from a folder with the build as build/ and an empty docs/.
  const test_support::TempFolder dir;
  fs::create_directory_symlink(kBuild, dir / "build");
  fs::create_directory(dir / "docs");
  const pid_t pid = test_support::start_process({"/bin/bash", "-e", "-c", script}, dir, "/dev/null",
                                                (dir / "stderr.txt").string());
  ASSERT_EQ(test_support::wait_for_exit(pid), 0)
      << script << test_support::read_file(dir / "stderr.txt");
  for (const char* picture : {"screenshot.png", "morlevan.gif"}) {
    EXPECT_EQ(size_of(dir / "docs" / picture), std::make_pair(640, 480)) << picture;
    EXPECT_TRUE(test_support::read_file(dir / "docs" / picture) ==
                test_support::read_file(kSource / "docs" / picture))
        << "docs/" << picture << " is not what the README's commands make";
  }
}

}  // namespace
