// The font tool's tests' common ground: the program run in a test's own
// folder with its outputs captured, fonts saved and loaded with the library,
// and a small valid sheet.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "lib/FONT.h"
#include "tests/support/files.h"
#include "tests/support/font_image.h"
#include "tests/support/machine_fixture.h"

namespace font_tool_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline constexpr int kChars = 95;
inline const fs::path kTool = fs::path(MORLEVAN_BINARY_DIR) / "morlevan-font";
inline const fs::path kEditorSheet = fs::path(MORLEVAN_SOURCE_DIR) / "assets" / "morlevan.sheet";
inline const fs::path kEditorFont = fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";

using test_support::FontImage;

inline Bytes read_bytes(const fs::path& path) {
  const std::string text = test_support::read_file(path);
  return Bytes(text.begin(), text.end());
}
inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

class FontToolTest : public test_support::MachineTest {
 protected:
  // Runs a shell command in the test's folder, capturing both outputs; or
  // with `stdout_redirection` (">/dev/full", ">&-"), its standard output so.
  ToolRun shell(const std::string& command, const std::string& stdout_redirection = "") {
    const fs::path out = dir() / "stdout.txt", err = dir() / "stderr.txt";
    const std::string to_out =
        stdout_redirection.empty() ? " >" + quote(out) : " " + stdout_redirection;
    const std::string line = "cd " + quote(dir()) + " && " + command + to_out + " 2>" + quote(err);
    const int status = std::system(line.c_str());
    ToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test_support::read_file(out);
    run.err = test_support::read_file(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }
  ToolRun tool(const std::string& arguments, const std::string& stdout_redirection = "") {
    return shell(quote(kTool) + " " + arguments, stdout_redirection);
  }

  // Writes the font with the library's writer.
  void save(const FontImage& image, const std::string& name) {
    font Font(name.c_str());
    test_support::install(Font, image);
    Font.save();
  }
  FontImage load(const std::string& name) {
    font Font(name.c_str());
    Font.load();
    return test_support::image_of(Font);
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) names.insert(entry.path().filename());
    return names;
  }
};

// A valid sheet: height 2, colour 0 and colour 16, every glyph 2 wide.
inline std::vector<std::string> valid_sheet() {
  std::vector<std::string> lines = {"# a test sheet", "height 2", "colour . 0", "colour a 16"};
  for (int k = 0; k < kChars; ++k) {
    lines.push_back("");
    lines.push_back(std::string("glyph '") + static_cast<char>(32 + k) + "' width 2");
    lines.push_back("|a.|");
    lines.push_back("|.a|");
  }
  return lines;
}
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
// The line number (from 1) of a glyph's header in valid_sheet().
inline int glyph_line(char c) {
  return 4 + (c - 32) * 4 + 2;
}

}  // namespace font_tool_test
