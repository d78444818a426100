// The font tool, run as the program the build makes: sheet to font to sheet,
// font to sheet to font, malformed sheets, failed writes, the preview; and the
// editor's own font built from its sheet.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "lib/FONT.h"
#include "tests/support/font_image.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kChars = 95;
const fs::path kTool = fs::path(MORLEVAN_BINARY_DIR) / "morlevan-font";
const fs::path kEditorSheet = fs::path(MORLEVAN_SOURCE_DIR) / "assets" / "morlevan.sheet";
const fs::path kEditorFont = fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";

using test_support::FontImage;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
Bytes read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

class FontToolTest : public test_support::MachineTest {
 protected:
  // Runs a shell command in the test's folder, capturing both outputs.
  ToolRun shell(const std::string& command) {
    const fs::path out = dir() / "stdout.txt", err = dir() / "stderr.txt";
    const std::string line =
        "cd " + quote(dir()) + " && " + command + " >" + quote(out) + " 2>" + quote(err);
    const int status = std::system(line.c_str());
    ToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(out);
    run.err = read_text(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }
  ToolRun tool(const std::string& arguments) { return shell(quote(kTool) + " " + arguments); }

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

// ---------------------------------------------------------------------------
// The editor's font.

TEST_F(FontToolTest, TheEditorsSheetRoundTrips) {
  ASSERT_EQ(tool(quote(kEditorSheet) + " x").exit_code, 2) << "a usage error";
  ToolRun built = tool("build " + quote(kEditorSheet) + " editor.fnt");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(read_bytes(dir() / "editor.fnt"), read_bytes(kEditorFont))
      << "the build's morlevan.fnt is the sheet's font";
  ToolRun printed = tool("sheet editor.fnt editor.sheet");
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(read_text(dir() / "editor.sheet"), read_text(kEditorSheet));
}

TEST_F(FontToolTest, TheEditorsFontFitsTheEditorsScreen) {
  fs::copy_file(kEditorFont, dir() / "morlevan.fnt");
  const FontImage image = load("morlevan.fnt");
  // Entries of the parameter column are 8 rows apart.
  EXPECT_GE(image.height, 1);
  EXPECT_LE(image.height, 8);
  // The space replaces the marker "#" entirely.
  EXPECT_EQ(image.widths[' ' - 32], image.widths['#' - 32]);
  for (int k = 0; k < kChars; ++k) {
    const char c = static_cast<char>(32 + k);
    const Bytes& glyph = image.glyphs[k];
    const bool drawn = std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b; });
    EXPECT_EQ(drawn, c != ' ') << "'" << c << "'";
    EXPECT_GE(image.widths[k], 1) << "'" << c << "'";
    // Each row's pixels lie in one of the red-to-yellow bands 16 to 127, so
    // adding a multiple of 16 shifts the shading band by band.
    for (int row = 0; row < image.height; ++row) {
      std::set<int> bands;
      for (int column = 0; column < image.widths[k]; ++column) {
        const std::uint8_t colour = glyph[static_cast<std::size_t>(row) * image.widths[k] + column];
        if (colour == 0) continue;
        EXPECT_GE(colour, 16) << "'" << c << "' row " << row;
        EXPECT_LE(colour, 127) << "'" << c << "' row " << row;
        bands.insert(colour / 16);
      }
      EXPECT_LE(bands.size(), 1u) << "'" << c << "' row " << row;
    }
  }
}

// ---------------------------------------------------------------------------
// Round trips of fonts made by the library's writer.

FontImage awkward_font(std::mt19937& rng, std::uint8_t height, int colours) {
  FontImage image;
  image.height = height;
  for (int k = 0; k < kChars; ++k) {
    image.widths[k] = static_cast<std::uint8_t>(k % 9 == 0 ? 0 : 1 + rng() % 200);
    Bytes& glyph = image.glyphs[k];
    while (glyph.size() < image.size(k)) {
      const std::size_t left = image.size(k) - glyph.size();
      const auto colour = static_cast<std::uint8_t>(rng() % colours);
      if (rng() % 2) {
        glyph.insert(glyph.end(), std::min<std::size_t>(left, 1 + rng() % 400), colour);
      } else {
        // A literal run longer than 128 bytes: no three equal bytes in a row.
        for (std::size_t i = 0, n = std::min<std::size_t>(left, 1 + rng() % 300); i < n; ++i) {
          glyph.push_back(static_cast<std::uint8_t>((colour + i) % colours));
        }
      }
    }
  }
  return image;
}

TEST_F(FontToolTest, FontToSheetToFontGivesTheSameBytes) {
  std::mt19937 rng(41);
  struct Case {
    const char* what;
    FontImage image;
  };
  FontImage every_colour;
  every_colour.height = 16;
  every_colour.widths[33] = 16;
  for (int i = 0; i < 256; ++i) every_colour.glyphs[33].push_back(static_cast<std::uint8_t>(i));
  FontImage empty;
  empty.height = 7;
  const Case cases[] = {
      {"long runs, long literals and glyphs of width 0, few colours", awkward_font(rng, 8, 12)},
      {"many colours", awkward_font(rng, 3, 200)},
      {"every colour in one glyph", every_colour},
      {"glyphs up to 200 x 255", awkward_font(rng, 255, 40)},
      {"height 0", awkward_font(rng, 0, 5)},
      {"every glyph of width 0", empty},
  };
  for (const Case& c : cases) {
    save(c.image, "original.fnt");
    const ToolRun printed = tool("sheet original.fnt printed.sheet");
    ASSERT_EQ(printed.exit_code, 0) << c.what << ": " << printed.err;
    const ToolRun built = tool("build printed.sheet rebuilt.fnt");
    ASSERT_EQ(built.exit_code, 0) << c.what << ": " << built.err;
    EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "original.fnt")) << c.what;
    const ToolRun reprinted = tool("sheet rebuilt.fnt reprinted.sheet");
    ASSERT_EQ(reprinted.exit_code, 0) << c.what << ": " << reprinted.err;
    EXPECT_EQ(read_text(dir() / "reprinted.sheet"), read_text(dir() / "printed.sheet")) << c.what;
  }
}

// 92 symbols besides the dot of colour 0: one colour more and the sheet
// writes every pixel as two hex digits.
TEST_F(FontToolTest, AFontWithMoreColoursThanSymbolsIsWrittenInHex) {
  for (int colours : {92, 93}) {
    FontImage image;
    image.height = 1;
    image.widths[1] = static_cast<std::uint8_t>(colours);
    for (int i = 0; i < colours; ++i) image.glyphs[1].push_back(static_cast<std::uint8_t>(i + 100));
    save(image, "colours.fnt");
    ASSERT_EQ(tool("sheet colours.fnt colours.sheet").exit_code, 0);
    const std::string sheet = read_text(dir() / "colours.sheet");
    const bool hex = colours > 92;
    EXPECT_EQ(sheet.find("\npixels hex\n") != std::string::npos, hex) << colours;
    EXPECT_EQ(sheet.find("\n|646566") != std::string::npos, hex) << colours;
    ASSERT_EQ(tool("build colours.sheet rebuilt.fnt").exit_code, 0);
    EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "colours.fnt")) << colours;
  }
}

// ---------------------------------------------------------------------------
// Malformed sheets.

// A valid sheet: height 2, colour 0 and colour 16, every glyph 2 wide.
std::vector<std::string> valid_sheet() {
  std::vector<std::string> lines = {"# a test sheet", "height 2", "colour . 0", "colour a 16"};
  for (int k = 0; k < kChars; ++k) {
    lines.push_back("");
    lines.push_back(std::string("glyph '") + static_cast<char>(32 + k) + "' width 2");
    lines.push_back("|a.|");
    lines.push_back("|.a|");
  }
  return lines;
}
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
// The line number (from 1) of a glyph's header in valid_sheet().
int glyph_line(char c) {
  return 4 + (c - 32) * 4 + 2;
}

TEST_F(FontToolTest, AValidSheetBuilds) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  const ToolRun run = tool("build valid.sheet valid.fnt");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const FontImage image = load("valid.fnt");
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.glyphs['Z' - 32], (Bytes{16, 0, 0, 16}));
}

TEST_F(FontToolTest, AMalformedSheetIsRefusedWithItsLineAndNoFontFile) {
  struct Case {
    const char* what;
    int line;  // from 1; the line replaced, and the one the error names
    const char* replacement;
  };
  const int a = glyph_line('A');
  const Case cases[] = {
      {"a height out of range", 2, "height 256"},
      {"a height that is no number", 2, "height eight"},
      {"a symbol declared twice", 4, "colour . 16"},
      {"a colour with two symbols", 4, "colour b 0"},
      {"a colour out of range", 4, "colour a 300"},
      {"a symbol that is the bar", 4, "colour | 16"},
      {"a symbol not in the legend", a + 1, "|ab|"},
      {"a row too long", a + 2, "|.a.|"},
      {"a row too short", a + 1, "|a|"},
      {"a row without bars", a + 1, "a."},
      {"a width out of range", a, "glyph 'A' width 256"},
      {"a glyph header without its quotes", a, "glyph A width 2"},
      {"a glyph that appears twice", glyph_line('B'), "glyph 'A' width 2"},
      {"an unknown line", a - 1, "hello"},
      {"hex pixels after a legend", 4, "pixels hex"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = valid_sheet();
    lines[c.line - 1] = c.replacement;
    write_text(dir() / "bad.sheet", joined(lines));
    write_text(dir() / "out.fnt", "old");
    const ToolRun run = tool("build bad.sheet out.fnt");
    EXPECT_NE(run.exit_code, 0) << c.what;
    EXPECT_NE(run.err.find("bad.sheet:" + std::to_string(c.line) + ": "), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_EQ(read_text(dir() / "out.fnt"), "old") << c.what;
    EXPECT_EQ(files(), (std::set<std::string>{"bad.sheet", "out.fnt"})) << c.what;
  }
}

TEST_F(FontToolTest, ASheetThatEndsEarlyNamesItsLastLine) {
  std::vector<std::string> lines = valid_sheet();
  // Cut inside the glyph of '~', and before it.
  for (std::size_t keep : {lines.size() - 1, lines.size() - 4}) {
    write_text(dir() / "short.sheet",
               joined({lines.begin(), lines.begin() + static_cast<long>(keep)}));
    const ToolRun run = tool("build short.sheet out.fnt");
    EXPECT_NE(run.exit_code, 0) << keep;
    EXPECT_NE(run.err.find("short.sheet:" + std::to_string(keep) + ": "), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir() / "out.fnt"));
  }
}

TEST_F(FontToolTest, AFailedWriteLeavesNoHalfWrittenFont) {
  // A font of about 200 KB; the shell lets the tool write at most 8 KB, and
  // ignores the signal so that the write itself fails.
  std::mt19937 rng(43);
  save(awkward_font(rng, 255, 30), "big.fnt");
  ASSERT_EQ(tool("sheet big.fnt big.sheet").exit_code, 0);
  ASSERT_GT(fs::file_size(dir() / "big.fnt"), 64u * 1024);
  fs::remove(dir() / "big.fnt");
  write_text(dir() / "out.fnt", "old");

  const ToolRun run = shell("bash -c \"trap '' XFSZ; ulimit -f 8; exec " + quote(kTool) +
                            " build big.sheet out.fnt\"");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Unable to write FONT file"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(read_text(dir() / "out.fnt"), "old");
  EXPECT_EQ(files(), (std::set<std::string>{"big.sheet", "out.fnt"}));
}

// ---------------------------------------------------------------------------
// Names: the user's are host names, taken as given; none goes through the
// DOS's name rules (once 'out\x.fnt' left an empty file and the font in a
// stray temporary file).

TEST_F(FontToolTest, ANameThatLooksLikeADosNameIsWrittenAndReadAsGiven) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet plain.fnt").exit_code, 0);
  ASSERT_EQ(tool("sheet plain.fnt plain.sheet").exit_code, 0);
  const Bytes font_bytes = read_bytes(dir() / "plain.fnt");
  fs::create_directory(dir() / "out");
  const std::string names[] = {
      "out\\x.fnt", "C:x.fnt", "..\\..\\z.fnt", "a:b\\c.fnt", std::string(100, 'n') + ".fnt",
  };
  for (const std::string& name : names) {
    write_text(dir() / name, "an old font");
    const ToolRun built = tool("build valid.sheet " + quote(name));
    EXPECT_EQ(built.exit_code, 0) << name << ": " << built.err;
    EXPECT_EQ(read_bytes(dir() / name), font_bytes) << name;
    const ToolRun printed = tool("sheet " + quote(name) + " " + quote(name + ".sheet"));
    EXPECT_EQ(printed.exit_code, 0) << name << ": " << printed.err;
    EXPECT_EQ(read_text(dir() / (name + ".sheet")), read_text(dir() / "plain.sheet")) << name;
    const ToolRun previewed = tool("preview " + quote(name) + " " + quote(name + ".png"));
    EXPECT_EQ(previewed.exit_code, 0) << name << ": " << previewed.err;
    EXPECT_EQ(files(), (std::set<std::string>{"valid.sheet", "plain.fnt", "plain.sheet", "out",
                                              name, name + ".sheet", name + ".png"}))
        << name;
    EXPECT_TRUE(fs::is_empty(dir() / "out")) << name;
    for (const std::string& made : {name, name + ".sheet", name + ".png"}) fs::remove(dir() / made);
  }
}

TEST_F(FontToolTest, AFontIsReadByTheNameGivenNotByAnotherSpelling) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet lower.fnt").exit_code, 0);
  for (const char* command : {"sheet LOWER.FNT out.sheet", "preview Lower.fnt out.png"}) {
    const ToolRun run = tool(command);
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_NE(run.err.find("Unable to open FONT file"), std::string::npos) << run.err;
    EXPECT_EQ(files(), (std::set<std::string>{"valid.sheet", "lower.fnt"})) << command;
  }
}

// Reading a font needs no right to write it (the DOS opens a font for reading
// and writing, which a read-only file refuses).
TEST_F(FontToolTest, AReadOnlyFontIsRead) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet kept.fnt").exit_code, 0);
  ASSERT_EQ(tool("sheet kept.fnt writable.sheet").exit_code, 0);
  fs::permissions(dir() / "kept.fnt", fs::perms::owner_read | fs::perms::group_read);
  const ToolRun run = tool("sheet kept.fnt kept.sheet");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_text(dir() / "kept.sheet"), read_text(dir() / "writable.sheet"));
  EXPECT_EQ(tool("preview kept.fnt kept.png").exit_code, 0);
}

TEST_F(FontToolTest, ADestinationThatCannotBeWrittenAsGivenIsRefusedAndLeftAsItWas) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  fs::create_directory(dir() / "folder");
  ASSERT_EQ(tool("build valid.sheet good.fnt").exit_code, 0);
  const std::set<std::string> before = files();
  struct Case {
    std::string arguments;
    const char* named;  // what the message names
  };
  const Case cases[] = {
      {"build valid.sheet nowhere/x.fnt", "nowhere/x.fnt"},  {"build valid.sheet folder", "folder"},
      {"sheet good.fnt nowhere/x.sheet", "nowhere/x.sheet"}, {"sheet good.fnt folder", "folder"},
      {"preview good.fnt nowhere/x.png", "nowhere/x.png"},   {"preview good.fnt folder", "folder"},
  };
  for (const Case& c : cases) {
    const ToolRun run = tool(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_EQ(files(), before) << c.arguments;
    EXPECT_TRUE(fs::is_empty(dir() / "folder")) << c.arguments;
  }
}

// An empty name once ended the tool on an uncaught exception (exit 134).
TEST_F(FontToolTest, AnEmptyNameIsRefusedWithOneMessage) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet good.fnt").exit_code, 0);
  const std::set<std::string> before = files();
  for (const char* arguments :
       {"build valid.sheet ''", "build '' out.fnt", "sheet good.fnt ''", "sheet '' out.sheet",
        "preview good.fnt ''", "preview '' out.png"}) {
    const ToolRun run = tool(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.err.find("'' is not a file name"), std::string::npos) << arguments << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << run.err;
    EXPECT_EQ(files(), before) << arguments;
  }
}

// ---------------------------------------------------------------------------
// Inputs: regular files only, of a bounded size.

TEST_F(FontToolTest, AnInputThatIsNoRegularFileOrTooLargeIsRefusedWithoutReadingIt) {
  ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir() / "folder");
  // Sparse: they take no room on the disk.
  write_text(dir() / "huge.sheet", "");
  fs::resize_file(dir() / "huge.sheet", std::uintmax_t{1} << 30);
  write_text(dir() / "big.fnt", "");
  fs::resize_file(dir() / "big.fnt", (std::uintmax_t{8} << 20) + 1);
  struct Case {
    const char* arguments;
    const char* why;  // a piece of the message
  };
  const Case cases[] = {
      {"build fifo out.fnt", "fifo is a FIFO"},
      {"build /dev/zero out.fnt", "/dev/zero is a device"},
      {"build /dev/urandom out.fnt", "/dev/urandom is a device"},
      {"build folder out.fnt", "folder is a folder"},
      {"build huge.sheet out.fnt", "huge.sheet has 1073741824 bytes, more than the 16777216"},
      {"sheet fifo out.sheet", "fifo is a FIFO"},
      {"preview /dev/zero out.png", "/dev/zero is a device"},
      {"sheet big.fnt out.sheet", "big.fnt has 8388609 bytes, more than the 8388608"},
  };
  for (const Case& c : cases) {
    // A tool that waits on the FIFO or reads without end is stopped after a while.
    const ToolRun run = shell("timeout 20 " + quote(kTool) + " " + c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_LT(run.err.size(), 200u) << c.arguments;
    EXPECT_EQ(files(), (std::set<std::string>{"fifo", "folder", "huge.sheet", "big.fnt"}))
        << c.arguments;
  }
}

TEST_F(FontToolTest, ALongBadLineIsQuotedOnlyInPart) {
  std::vector<std::string> lines = valid_sheet();
  lines[4] = std::string(100000, 'x') + "\x01";
  write_text(dir() / "bad.sheet", joined(lines));
  const ToolRun run = tool("build bad.sheet out.fnt");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("bad.sheet:5: unknown line \"xxxx"), std::string::npos) << run.err;
  EXPECT_LT(run.err.size(), 200u);
}

// The largest font the writer makes (95 glyphs of 255 x 255 in literal runs)
// and its sheet, in hex, fit the limits.
TEST_F(FontToolTest, TheLargestFontAndSheetAreRead) {
  FontImage image;
  image.height = 255;
  for (int k = 0; k < kChars; ++k) {
    image.widths[k] = 255;
    for (int i = 0; i < 255 * 255; ++i) {
      image.glyphs[k].push_back(static_cast<std::uint8_t>((i + k) % 200));
    }
  }
  save(image, "largest.fnt");
  ASSERT_EQ(fs::file_size(dir() / "largest.fnt"), 96u + 95u * 65534u);
  const ToolRun printed = tool("sheet largest.fnt largest.sheet");
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_GT(fs::file_size(dir() / "largest.sheet"), 12000000u);
  const ToolRun built = tool("build largest.sheet rebuilt.fnt");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "largest.fnt"));
}

// ---------------------------------------------------------------------------
// Fonts the library's reader would take without a word are refused.

TEST_F(FontToolTest, AMissingFontIsNamedWithTheFolderItWasLookedFor) {
  const ToolRun run = tool("sheet missing.fnt out.sheet");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Unable to open FONT file missing.fnt in " + dir().string() +
                         ": No such file or directory"),
            std::string::npos)
      << run.err;
  const ToolRun sheet = tool("build missing.sheet out.fnt");
  EXPECT_EQ(sheet.exit_code, 1);
  EXPECT_NE(sheet.err.find("missing.sheet in " + dir().string()), std::string::npos) << sheet.err;
  EXPECT_EQ(files(), std::set<std::string>{});
}

// A font of height 2 whose glyph '!' is 2 wide (4 bytes) and every other 0 wide.
Bytes small_font(const Bytes& packets) {
  Bytes bytes(96 + packets.size(), 0);
  bytes[0] = 2;
  bytes[1 + 1] = 2;
  std::copy(packets.begin(), packets.end(), bytes.begin() + 96);
  return bytes;
}
void write_bytes(const fs::path& path, const Bytes& bytes) {
  write_text(path, std::string(bytes.begin(), bytes.end()));
}

TEST_F(FontToolTest, ADamagedFontIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* why;  // a piece of the message
  };
  const Case cases[] = {
      {"a word", {'h', 'e', 'l', 'l', 'o', '\n'}, "the file has 6 bytes, fewer than the 96"},
      {"an empty file", {}, "the file has 0 bytes"},
      {"a header cut short", Bytes(95, 0), "the file has 95 bytes"},
      {"no glyph data", small_font({}), "ends inside glyph '!', 0 of its 4 bytes filled"},
      {"a literal cut short", small_font({0x03, 1, 2}), "ends inside glyph '!', 0 of its 4"},
      {"a repeat without its byte", small_font({0x01, 1, 2, 0xFF}),
       "ends inside glyph '!', 2 of its 4"},
      {"a literal past the glyph", small_font({0x04, 1, 2, 3, 4, 5}),
       "a literal of 5 bytes at offset 96 passes the end of glyph '!'"},
      {"a repeat past the glyph", small_font({0x00, 1, 0xFD, 7}),
       "a repeat of 4 bytes at offset 98 passes the end of glyph '!'"},
  };
  for (const Case& c : cases) {
    write_bytes(dir() / "damaged.fnt", c.bytes);
    for (const char* command : {"sheet damaged.fnt out.sheet", "preview damaged.fnt out.png"}) {
      const ToolRun run = tool(command);
      EXPECT_EQ(run.exit_code, 1) << c.what << ", " << command;
      EXPECT_NE(run.err.find("damaged.fnt is a damaged font file: "), std::string::npos)
          << c.what << ": " << run.err;
      EXPECT_NE(run.err.find(c.why), std::string::npos) << c.what << ": " << run.err;
      EXPECT_EQ(files(), std::set<std::string>{"damaged.fnt"}) << c.what << ", " << command;
    }
  }
}

TEST_F(FontToolTest, NoOperationsAndBytesAfterTheLastGlyphAreTaken) {
  // 80h before and inside the glyph's packets; bytes after its last packet.
  write_bytes(dir() / "odd.fnt", small_font({0x80, 0x00, 16, 0x80, 0xFE, 0, 0x01, 0x80, 0x80}));
  const ToolRun run = tool("sheet odd.fnt odd.sheet");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(tool("build odd.sheet clean.fnt").exit_code, 0);
  EXPECT_EQ(read_bytes(dir() / "clean.fnt"), small_font({0x00, 16, 0xFE, 0}));
}

// ---------------------------------------------------------------------------
// The command line.

std::string project_version() {
  const std::string cmake = read_text(fs::path(MORLEVAN_SOURCE_DIR) / "CMakeLists.txt");
  const std::string key = "project(Morlevan VERSION ";
  const std::size_t start = cmake.find(key);
  if (start == std::string::npos) return "no version in CMakeLists.txt";
  const std::size_t end = cmake.find(' ', start + key.size());
  return cmake.substr(start + key.size(), end - start - key.size());
}

TEST_F(FontToolTest, HelpAndVersionGoToStandardOutputAndUsageErrorsToStandardError) {
  const ToolRun help = tool("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: morlevan-font build SHEET FONT\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ToolRun version = tool("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "morlevan-font " + project_version() + "\n");
  EXPECT_EQ(version.err, "");
  struct Case {
    const char* arguments;
    const char* why;
  };
  const Case cases[] = {
      {"", "no command given"},
      {"bogus a b", "'bogus' is not a command"},
      {"--helps", "'--helps' is not a command"},
      {"build a", "build takes two file names"},
      {"sheet a b c", "sheet takes two file names"},
      {"--help extra", "'--help' is not a command"},
  };
  for (const Case& c : cases) {
    const ToolRun run = tool(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_EQ(run.err.rfind(std::string("morlevan-font: ") + c.why + "\nusage: ", 0), 0u)
        << c.arguments << ": " << run.err;
  }
}

// ---------------------------------------------------------------------------
// The preview.

std::uint32_t palette_rgb(std::uint8_t colour) {
  const palette_index& entry = lpPalette[colour];
  return static_cast<std::uint32_t>(pc::dac_to_8bit(entry.r)) << 16 |
         static_cast<std::uint32_t>(pc::dac_to_8bit(entry.g)) << 8 | pc::dac_to_8bit(entry.b);
}

TEST_F(FontToolTest, ThePreviewShowsTheGlyphsInTheBuiltInPalette) {
  FontImage image;
  image.height = 2;
  image.widths['A' - 32] = 2;
  image.glyphs['A' - 32] = {16, 0, 112, 5};
  save(image, "small.fnt");
  const ToolRun run = tool("preview small.fnt small.png");
  ASSERT_EQ(run.exit_code, 0) << run.err;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, (dir() / "small.png").c_str()), 0);
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    colours.insert(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
  // Black, the cell grey of colour 0, and the three colours of the glyph.
  EXPECT_EQ(colours.size(), 5u);
  for (std::uint8_t colour : {16, 112, 5}) EXPECT_EQ(colours.count(palette_rgb(colour)), 1u);
  EXPECT_EQ(colours.count(0), 1u);
}

}  // namespace
