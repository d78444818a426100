// The font tool, run as the program the build makes: sheet to font to sheet,
// font to sheet to font, malformed sheets, failed writes, damaged fonts; and
// the editor's own font built from its sheet. Names, inputs, the usage and
// the preview: font_tool_files_test.cpp.
#include "tests/tools/font_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MORLEVAN/BUILTIN.h"

namespace {

using namespace font_tool_test;

// ---------------------------------------------------------------------------
// The editor's font.

TEST_F(FontToolTest, TheEditorsSheetRoundTrips) {
  ASSERT_EQ(tool(quote(kEditorSheet) + " x").exit_code, 2) << "a usage error";
  ToolRun built = tool("build " + quote(kEditorSheet) + " editor.fnt");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(read_bytes(dir() / "editor.fnt"), read_bytes(kEditorFont))
      << "the build's morlevan.fnt is the sheet's font";
  // The text comparison below is exact, so the editor's sheet must stay in the very form the tool
  // prints; a layout the tool accepts but writes differently would fail here.
  ToolRun printed = tool("sheet editor.fnt editor.sheet");
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(test_support::read_file(dir() / "editor.sheet"), test_support::read_file(kEditorSheet));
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
    // Glyph k belongs to the character 32 + k, so k = 0 is the space and k = 3 is '#'.
    const char c = static_cast<char>(32 + k);
    const Bytes& glyph = image.glyphs[k];
    // Colour 0 counts as not drawn, so the space must hold nothing but zeros and each other glyph
    // at least one other colour.
    const bool drawn = std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b; });
    EXPECT_EQ(drawn, c != ' ') << "'" << c << "'";
    EXPECT_GE(image.widths[k], 1) << "'" << c << "'";
    // Each row's pixels lie in one of the red-to-yellow bands 16 to 127, so
    // adding a multiple of 16 shifts the shading band by band.
    for (int row = 0; row < image.height; ++row) {
      std::set<int> bands;
      for (int column = 0; column < image.widths[k]; ++column) {
        // Pixels are stored row by row without padding: in a glyph 5 wide, row 2, column 3 is byte
        // 2 * 5 + 3 = 13.
        const std::uint8_t colour = glyph[static_cast<std::size_t>(row) * image.widths[k] + column];
        if (colour == 0) continue;
        EXPECT_GE(colour, 16) << "'" << c << "' row " << row;
        EXPECT_LE(colour, 127) << "'" << c << "' row " << row;
        // The band is the colour divided by 16: 16 to 31 give 1, 112 to 127 give 7. A row with
        // colours 20 and 35 collects bands 1 and 2 and fails below; a blank row collects none,
        // which is allowed.
        bands.insert(colour / 16);
      }
      EXPECT_LE(bands.size(), 1u) << "'" << c << "' row " << row;
    }
  }
}

// ---------------------------------------------------------------------------
// Round trips of fonts made by the library's writer.

FontImage awkward_font(std::mt19937& rng, std::uint8_t height, int colours) {
  // The contents depend only on the arguments and the state of `rng`, which each call advances.
  FontImage image;
  image.height = height;
  for (int k = 0; k < kChars; ++k) {
    // Glyphs 0, 9, 18 and so on get width 0 and draw nothing from `rng` here; the others are 1 to
    // 200 wide.
    image.widths[k] = static_cast<std::uint8_t>(k % 9 == 0 ? 0 : 1 + rng() % 200);
    Bytes& glyph = image.glyphs[k];
    while (glyph.size() < image.size(k)) {
      // Both branches cap their run at what is left, so the glyph ends at exactly image.size(k)
      // bytes and the loop stops.
      const std::size_t left = image.size(k) - glyph.size();
      const auto colour = static_cast<std::uint8_t>(rng() % colours);
      if (rng() % 2) {
        // Runs of up to 400 equal bytes go past the 128 that one repeat packet can cover, so the
        // writer has to split them.
        glyph.insert(glyph.end(), std::min<std::size_t>(left, 1 + rng() % 400), colour);
      } else {
        // A literal run longer than 128 bytes: no three equal bytes in a row.
        for (std::size_t i = 0, n = std::min<std::size_t>(left, 1 + rng() % 300); i < n; ++i) {
          // Counting up and wrapping keeps neighbours different when there are at least two
          // colours: with 5 colours, starting from 3, the bytes are 3, 4, 0, 1, 2, 3.
          glyph.push_back(static_cast<std::uint8_t>((colour + i) % colours));
        }
      }
    }
  }
  return image;
}

TEST_F(FontToolTest, FontToSheetToFontGivesTheSameBytes) {
  // The seed is fixed and the raw generator output is used, so the fonts are the same in each run.
  // The cases below draw from this one generator in the order listed; adding or moving an awkward
  // font changes those after it.
  std::mt19937 rng(41);
  struct Case {
    const char* what;
    FontImage image;
  };
  FontImage every_colour;
  // 16 rows of 16 columns make 256 pixels, one for each value a byte can hold. Index 33 is the
  // character 65, 'A'.
  every_colour.height = 16;
  every_colour.widths[33] = 16;
  for (int i = 0; i < 256; ++i) every_colour.glyphs[33].push_back(static_cast<std::uint8_t>(i));
  FontImage empty;
  // No glyph has a pixel here, so the height has to survive the round trip through the sheet by
  // itself.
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
    // The file names are reused from case to case. The exit codes are therefore asserted, not
    // merely expected: going on after a failure could compare files left by the case before.
    save(c.image, "original.fnt");
    const ToolRun printed = tool("sheet original.fnt printed.sheet");
    ASSERT_EQ(printed.exit_code, 0) << c.what << ": " << printed.err;
    const ToolRun built = tool("build printed.sheet rebuilt.fnt");
    ASSERT_EQ(built.exit_code, 0) << c.what << ": " << built.err;
    EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "original.fnt")) << c.what;
    const ToolRun reprinted = tool("sheet rebuilt.fnt reprinted.sheet");
    ASSERT_EQ(reprinted.exit_code, 0) << c.what << ": " << reprinted.err;
    EXPECT_EQ(test_support::read_file(dir() / "reprinted.sheet"),
              test_support::read_file(dir() / "printed.sheet"))
        << c.what;
  }
}

// 92 symbols besides the dot of colour 0: one colour more and the sheet
// writes every pixel as two hex digits.
TEST_F(FontToolTest, AFontWithMoreColoursThanSymbolsIsWrittenInHex) {
  for (int colours : {92, 93}) {
    FontImage image;
    image.height = 1;
    image.widths[1] = static_cast<std::uint8_t>(colours);
    // The colours run from 100 to at most 192, so they are all different, fit in a byte and leave
    // out 0, which would use the dot instead of a symbol.
    for (int i = 0; i < colours; ++i) image.glyphs[1].push_back(static_cast<std::uint8_t>(i + 100));
    save(image, "colours.fnt");
    ASSERT_EQ(tool("sheet colours.fnt colours.sheet").exit_code, 0);
    const std::string sheet = test_support::read_file(dir() / "colours.sheet");
    const bool hex = colours > 92;
    EXPECT_EQ(sheet.find("\npixels hex\n") != std::string::npos, hex) << colours;
    // The first three pixels are 100, 101 and 102, in hex 64, 65 and 66. Comparing with `hex` also
    // checks that the sheet with 92 colours does not contain them.
    EXPECT_EQ(sheet.find("\n|646566") != std::string::npos, hex) << colours;
    ASSERT_EQ(tool("build colours.sheet rebuilt.fnt").exit_code, 0);
    EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "colours.fnt")) << colours;
  }
}

// ---------------------------------------------------------------------------
// Malformed sheets.

TEST_F(FontToolTest, AValidSheetBuilds) {
  // The tests of malformed sheets below start from this sheet; their refusals mean something only
  // if it builds unchanged.
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  const ToolRun run = tool("build valid.sheet valid.fnt");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const FontImage image = load("valid.fnt");
  EXPECT_EQ(image.height, 2);
  // Two rows of two pixels, 16 0 and 0 16: a diagonal, which would show swapped rows or columns.
  EXPECT_EQ(image.glyphs['Z' - 32], (Bytes{16, 0, 0, 16}));
}

TEST_F(FontToolTest, AMalformedSheetIsRefusedWithItsLineAndNoFontFile) {
  struct Case {
    const char* what;
    int line;  // from 1; the line replaced, and the one the error names
    const char* replacement;
  };
  // The header of 'A' is at line a, its two pixel rows are at a + 1 and a + 2.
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
    // Each case starts from a fresh copy and replaces one line, so the line numbers stay the same
    // and no earlier fault is reported instead.
    std::vector<std::string> lines = valid_sheet();
    lines[c.line - 1] = c.replacement;
    write_text(dir() / "bad.sheet", joined(lines));
    // An older font already stands at the target, and a refused build must leave it as it was.
    write_text(dir() / "out.fnt", "old");
    const ToolRun run = tool("build bad.sheet out.fnt");
    EXPECT_NE(run.exit_code, 0) << c.what;
    EXPECT_NE(run.err.find("bad.sheet:" + std::to_string(c.line) + ": "), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_EQ(test_support::read_file(dir() / "out.fnt"), "old") << c.what;
    // The exact set of files also catches a temporary file left behind.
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
    // Lines count from 1, so the number of lines kept is also the number of the last one.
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
  // Far more than the 8 KB limit, so the build cannot finish its file before the write fails.
  ASSERT_GT(fs::file_size(dir() / "big.fnt"), 64u * 1024);
  // Only the sheet is needed from here on, and the list of files checked at the end must not
  // contain this font.
  fs::remove(dir() / "big.fnt");
  write_text(dir() / "out.fnt", "old");

  // In bash, ulimit -f counts in units of 1024 bytes. An ignored signal stays ignored across exec;
  // without the trap, XFSZ would kill the tool before it could report the error. Because exec
  // replaces the shell, the exit code is the tool's own.
  const ToolRun run = shell("bash -c \"trap '' XFSZ; ulimit -f 8; exec " + quote(kTool) +
                            " build big.sheet out.fnt\"");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Unable to write FONT file"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(test_support::read_file(dir() / "out.fnt"), "old");
  EXPECT_EQ(files(), (std::set<std::string>{"big.sheet", "out.fnt"}));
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
  // Checked after both runs: neither the failed print nor the failed build creates its output
  // file.
  EXPECT_EQ(files(), std::set<std::string>{});
}

// A font of height 2 whose glyph '!' is 2 wide (4 bytes) and every other 0 wide.
Bytes small_font(const Bytes& packets) {
  // The header is one byte of height and 95 widths, for ' ' to '~', so the packets start at offset
  // 96. The offsets in the messages below count from the start of the file.
  Bytes bytes(96 + packets.size(), 0);
  bytes[0] = 2;
  // Widths start at byte 1, and '!' is glyph 1.
  bytes[1 + 1] = 2;
  std::copy(packets.begin(), packets.end(), bytes.begin() + 96);
  return bytes;
}
void write_bytes(const fs::path& path, const Bytes& bytes) {
  // Building the string from iterators keeps the zero bytes, which would end a C string.
  write_text(path, std::string(bytes.begin(), bytes.end()));
}

TEST_F(FontToolTest, ADamagedFontIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* why;  // a piece of the message
  };
  // A control byte n up to 7Fh is followed by n + 1 literal bytes; from 81h on, it repeats the
  // next byte 257 - n times. So {0x00, 1, 0xFD, 7} fills one byte, then at offset 98 asks for 257
  // - 253 = 4 more where only 3 fit. A literal cut short adds nothing to the count of filled
  // bytes: {0x03, 1, 2} promises four, has two and is reported as 0 of 4.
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
    // Both commands that read a font must refuse it with the same message, and neither may leave
    // an output file.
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
  // The packets give 16 once and, from FEh, 0 three times, which fills the 4 bytes of '!'. The
  // glyphs after it are 0 wide and take no data, so the last three bytes are not read as a
  // literal.
  const ToolRun run = tool("sheet odd.fnt odd.sheet");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(tool("build odd.sheet clean.fnt").exit_code, 0);
  // The rebuilt font holds the same pixels in the writer's own packing, without the 80h bytes and
  // the tail.
  EXPECT_EQ(read_bytes(dir() / "clean.fnt"), small_font({0x00, 16, 0xFE, 0}));
}

}  // namespace
