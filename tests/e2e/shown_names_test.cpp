// Names and other outside text in the messages of the built programs: a name
// that holds an escape sequence or a bidirectional control comes out escaped,
// whole, with every other character as it was given; nothing the programs
// print can act on the terminal.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "\x1B]0;owned\x07";  // sets the terminal's title
const std::string kTitleShown = "\\x1B]0;owned\\x07";
const std::string kRed = "\x1B[31m";  // turns the text red
const std::string kRedShown = "\\x1B[31m";
const std::string kOverride = "\xE2\x80\xAE";  // right-to-left override
const std::string kOverrideShown = "\\u202E";
const std::string kCsi =
    "\xC2\x9B"
    "2J";  // C1 CSI, UTF-8 encoded: clears the screen
const std::string kCsiShown = "\\u009B2J";

using Output = test_support::Ran;

// The first character of `text` that could act on a terminal or reorder its
// line: a control other than the line's end, C1 (raw or UTF-8 encoded), a
// bidirectional control, a byte that is no UTF-8 (glibc's decoder); npos
// when there is none.
std::size_t first_acting_character(const std::string& text) {
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t c = 0;
    const std::size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return i;
    const bool control = (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F);
    const bool bidirectional = c == 0x061C || c == 0x200E || c == 0x200F ||
                               (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control || bidirectional) return i;
    i += length == 0 ? 1 : length;
  }
  return std::string::npos;
}

class ShownNames : public testing::Test {
 protected:
  ShownNames() {
    // The outputs are read as the terminal of a UTF-8 locale reads them.
    EXPECT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }

  // Runs the build's `program` with `args` in the test's folder.
  Output run(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(fs::path(MORLEVAN_BINARY_DIR) / program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_process(argv, dir_);
  }

  void make_file(const std::string& name) { std::ofstream(dir_ / name) << "not a folder\n"; }

  test_support::TempFolder dir_;  // its whole path, no link in it
};

struct NameCase {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  int exit_code;
  std::string shown;  // the message holds this, escaped where needed, whole
};

void expect_shown(const NameCase& c, const Output& o) {
  EXPECT_EQ(o.exit_code, c.exit_code) << c.what << ": " << o.err;
  EXPECT_NE(o.err.find(c.shown), std::string::npos)
      << c.what << ": no '" << c.shown << "' in: " << o.err;
  EXPECT_EQ(first_acting_character(o.err), std::string::npos) << c.what << ": " << o.err;
  EXPECT_EQ(first_acting_character(o.out), std::string::npos) << c.what << ": " << o.out;
}

TEST_F(ShownNames, TheEditorsMessagesShowNamesEscapedAndWhole) {
  const std::string long_folder = std::string(200, 'f') + kRed + std::string(100, 'g');
  make_file("file" + kRed);
  const NameCase cases[] = {
      {"--output-dir",
       "morlevan",
       {"--headless", "--frames", "1", "--output-dir", "out" + kTitle},
       2,
       "--output-dir: out" + kTitleShown + ": No such file or directory"},
      {"--gif",
       "morlevan",
       {"--headless", "--frames", "1", "--gif", "no-folder/" + kRed + "run.gif"},
       2,
       "no-folder/" + kRedShown + "run.gif"},
      {"--drive", "morlevan", {"--headless", "--drive", "drive" + kCsi}, 2, "drive" + kCsiShown},
      {"--dump-frames",
       "morlevan",
       {"--headless", "--frames", "1", "--dump-frames", "file" + kRed},
       2,
       "file" + kRedShown + " is not a folder"},
      {"--save",
       "morlevan",
       {"--headless", "--frames", "1", "--save", "no-folder/" + kOverride + "txt.exe"},
       2,
       "no-folder/" + kOverrideShown + "txt.exe"},
      {"--load",
       "morlevan",
       {"--headless", "--load", "values" + kTitle},
       2,
       "values" + kTitleShown},
      {"--export-path",
       "morlevan",
       {"--export-path", "no-folder/path" + kRed + ".csv"},
       1,
       "no-folder/path" + kRedShown + ".csv"},
      {"an unknown option", "morlevan", {"--bogus" + kRed}, 2, "'--bogus" + kRedShown + "'"},
      {"an unknown option's value", "morlevan", {"--headless=" + kRed}, 2, "--headless"},
      {"--keys", "morlevan", {"--headless", "--keys", "5:" + kRed}, 2, "'5:" + kRedShown + "'"},
      {"a name shown whole, not cut",
       "morlevan",
       {"--headless", "--output-dir", long_folder},
       2,
       std::string(200, 'f') + kRedShown + std::string(100, 'g')},
      {"other characters as they are",
       "morlevan",
       {"--headless", "--output-dir", "\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC"},
       2,
       "--output-dir: \xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC: No such file or directory"},
      {"the font tool's input",
       "morlevan-font",
       {"build", "in" + kTitle + ".sheet", "out.fnt"},
       1,
       "in" + kTitleShown + ".sheet"},
      {"the font tool's output",
       "morlevan-font",
       {"build", MORLEVAN_SOURCE_DIR "/assets/morlevan.sheet", "no-folder/" + kRed + ".fnt"},
       1,
       "no-folder/" + kRedShown + ".fnt"},
      {"the font tool's command", "morlevan-font", {kRed, "a", "b"}, 2, "'" + kRedShown + "'"},
      {"the example's dump folder",
       "vga-tricks",
       {"--headless", "--frames", "1", "--dump-frames", "file" + kRed + "/frames"},
       2,
       "file" + kRedShown + "/frames"},
      {"the example's unknown option", "vga-tricks", {"--headless", "-" + kRed}, 2, kRedShown},
  };
  for (const NameCase& c : cases) expect_shown(c, run(c.program, c.args));
}

TEST_F(ShownNames, TheFontToolNamesWhatItWroteEscaped) {
  const Output o =
      run("morlevan-font", {"build", MORLEVAN_SOURCE_DIR "/assets/morlevan.sheet", kRed + ".fnt"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "morlevan-font: wrote " + dir_.string() + "/" + kRedShown + ".fnt\n");
  EXPECT_TRUE(fs::exists(dir_ / (kRed + ".fnt")));  // the file itself has the name it was given
}

}  // namespace
