// The font tool, run as the program the build makes: the user's names taken
// as given, inputs that are no regular file or too large, the usage on the
// right stream, and the preview's picture.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "tests/tools/font_tool.h"

namespace {

using namespace font_tool_test;

// ---------------------------------------------------------------------------
// Names: the user's are host names, taken as given; none goes through the
// DOS's name rules (once 'out\x.fnt' left an empty file and the font in a
// stray temporary file).

TEST_F(FontToolTest, ANameThatLooksLikeADosNameIsWrittenAndReadAsGiven) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet plain.fnt").exit_code, 0);
  ASSERT_EQ(tool("sheet plain.fnt plain.sheet").exit_code, 0);
  // The font built under a plain name is the reference: the same sheet built under the odd names
  // below must give the same bytes.
  const Bytes font_bytes = read_bytes(dir() / "plain.fnt");
  fs::create_directory(dir() / "out");
  // Backslashes, drive letters, parent folders and a name of 104 characters: on the host these are
  // ordinary characters of one file name.
  const std::string names[] = {
      "out\\x.fnt", "C:x.fnt", "..\\..\\z.fnt", "a:b\\c.fnt", std::string(100, 'n') + ".fnt",
  };
  for (const std::string& name : names) {
    // The old content shows that build replaces this very file; had the font gone elsewhere, these
    // words would still be there.
    write_text(dir() / name, "an old font");
    const ToolRun built = tool("build valid.sheet " + quote(name));
    EXPECT_EQ(built.exit_code, 0) << name << ": " << built.err;
    EXPECT_EQ(read_bytes(dir() / name), font_bytes) << name;
    const ToolRun printed = tool("sheet " + quote(name) + " " + quote(name + ".sheet"));
    EXPECT_EQ(printed.exit_code, 0) << name << ": " << printed.err;
    EXPECT_EQ(test_support::read_file(dir() / (name + ".sheet")),
              test_support::read_file(dir() / "plain.sheet"))
        << name;
    const ToolRun previewed = tool("preview " + quote(name) + " " + quote(name + ".png"));
    EXPECT_EQ(previewed.exit_code, 0) << name << ": " << previewed.err;
    // The exact listing catches a stray temporary file as well as a missing output.
    EXPECT_EQ(files(), (std::set<std::string>{"valid.sheet", "plain.fnt", "plain.sheet", "out",
                                              name, name + ".sheet", name + ".png"}))
        << name;
    // A backslash taken for a separator would have put x.fnt in here, where files() does not look.
    EXPECT_TRUE(fs::is_empty(dir() / "out")) << name;
    // Brings the folder back to its four starting entries, so the listing for the next name holds
    // that name's files alone.
    for (const std::string& made : {name, name + ".sheet", name + ".png"}) fs::remove(dir() / made);
  }
}

// Each command names what it wrote by its full path on the standard output,
// also for a name given relative to the folder it was started in; a failed
// one names nothing as written.
TEST_F(FontToolTest, EachCommandSaysWhatItWroteByItsFullPath) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  fs::create_directory(dir() / "sub");
  struct Case {
    const char* arguments;
    const char* written;
  };
  // The order matters: the first command makes sub/made.fnt, which the other two read.
  const Case cases[] = {
      {"build valid.sheet sub/made.fnt", "sub/made.fnt"},
      {"sheet sub/made.fnt made.sheet", "made.sheet"},
      {"preview sub/made.fnt ./made.png", "./made.png"},
  };
  for (const Case& c : cases) {
    const ToolRun run = tool(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.arguments << ": " << run.err;
    // Joining paths does not normalise them, so for the last case the expected text keeps the "./"
    // in the middle of the full path.
    EXPECT_EQ(run.out, "morlevan-font: wrote " + (dir() / c.written).string() + "\n")
        << c.arguments;
    EXPECT_EQ(run.err, "") << c.arguments;
  }
  const ToolRun failed = tool("build missing.sheet other.fnt");
  // Exit code 1 stands for a command that was understood but failed; usage errors give 2.
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "") << "a failed build writes nothing";
}

// Upper and mixed case spellings of an existing font must fail to open, so this test needs a file
// system that tells case apart.
TEST_F(FontToolTest, AFontIsReadByTheNameGivenNotByAnotherSpelling) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet lower.fnt").exit_code, 0);
  for (const char* command : {"sheet LOWER.FNT out.sheet", "preview Lower.fnt out.png"}) {
    const ToolRun run = tool(command);
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_NE(run.err.find("Unable to open FONT file"), std::string::npos) << run.err;
    // Neither out.sheet nor out.png may appear: a failed read leaves no output behind.
    EXPECT_EQ(files(), (std::set<std::string>{"valid.sheet", "lower.fnt"})) << command;
  }
}

// Reading a font needs no right to write it (the DOS opens a font for reading
// and writing, which a read-only file refuses).
TEST_F(FontToolTest, AReadOnlyFontIsRead) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet kept.fnt").exit_code, 0);
  // The reference sheet is printed while the font can still be written, to be compared with the
  // one printed after the change of rights.
  ASSERT_EQ(tool("sheet kept.fnt writable.sheet").exit_code, 0);
  // Without further options this call replaces the whole mode, so the owner loses the right to
  // write too.
  fs::permissions(dir() / "kept.fnt", fs::perms::owner_read | fs::perms::group_read);
  const ToolRun run = tool("sheet kept.fnt kept.sheet");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test_support::read_file(dir() / "kept.sheet"),
            test_support::read_file(dir() / "writable.sheet"));
  EXPECT_EQ(tool("preview kept.fnt kept.png").exit_code, 0);
}

TEST_F(FontToolTest, ADestinationThatCannotBeWrittenAsGivenIsRefusedAndLeftAsItWas) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  fs::create_directory(dir() / "folder");
  ASSERT_EQ(tool("build valid.sheet good.fnt").exit_code, 0);
  // Taken once good.fnt exists, as the sheet and preview cases read it; after this point no
  // command may change the listing.
  const std::set<std::string> before = files();
  struct Case {
    std::string arguments;
    const char* named;  // what the message names
  };
  // Two kinds of bad destination for each of the three commands: a path whose parent folder does
  // not exist, and a name that is already a folder.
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
    // files() lists the top level alone, so a file written inside the folder has to be looked for
    // separately.
    EXPECT_TRUE(fs::is_empty(dir() / "folder")) << c.arguments;
  }
}

// An empty name once ended the tool on an uncaught exception (exit 134).
TEST_F(FontToolTest, AnEmptyNameIsRefusedWithOneMessage) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet good.fnt").exit_code, 0);
  const std::set<std::string> before = files();
  // The shell turns '' into an empty argument, so the tool gets two names, one of them empty, and
  // not one name too few.
  for (const char* arguments :
       {"build valid.sheet ''", "build '' out.fnt", "sheet good.fnt ''", "sheet '' out.sheet",
        "preview good.fnt ''", "preview '' out.png"}) {
    const ToolRun run = tool(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.err.find("'' is not a file name"), std::string::npos) << arguments << run.err;
    // One newline means one line of message, without the usage text that follows other errors of
    // exit code 2.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << run.err;
    EXPECT_EQ(files(), before) << arguments;
  }
}

// ---------------------------------------------------------------------------
// Inputs: regular files only, of a bounded size.

TEST_F(FontToolTest, AnInputThatIsNoRegularFileOrTooLargeIsRefusedWithoutReadingIt) {
  // Nobody writes to this FIFO, so opening it in the ordinary way for reading would block.
  ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir() / "folder");
  // Sparse: they take no room on the disk.
  write_text(dir() / "huge.sheet", "");
  // 1 << 30 is 1073741824 bytes, the number the message must quote, far above the 16777216 allowed
  // for a sheet.
  fs::resize_file(dir() / "huge.sheet", std::uintmax_t{1} << 30);
  write_text(dir() / "big.fnt", "");
  // 8 << 20 is 8388608, the limit for a font; one byte more is the smallest size to be refused.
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
    // timeout ends with 124 when it has to stop the tool, so a hang fails here instead of blocking
    // the test run.
    EXPECT_EQ(run.exit_code, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.arguments << ": " << run.err;
    // Keeps the message short, with none of the input's content poured into it.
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
  // The line has 100001 characters, so a message under 200 can hold no more than its beginning.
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
      // Neighbouring pixels differ, also where 199 is followed by 0, so there are no repeats for
      // the writer to shorten.
      image.glyphs[k].push_back(static_cast<std::uint8_t>((i + k) % 200));
    }
  }
  save(image, "largest.fnt");
  // The 96 bytes match the height and 95 widths. A glyph has 255 * 255 = 65025 pixels; 65534 is
  // 509 more, which fits one extra byte for each run of up to 128 pixels, as 508 * 128 = 65024
  // leaves one pixel for a last run. The total, 6225826, is below the font limit of 8388608.
  ASSERT_EQ(fs::file_size(dir() / "largest.fnt"), 96u + 95u * 65534u);
  const ToolRun printed = tool("sheet largest.fnt largest.sheet");
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  // 95 glyphs of 65025 pixels at two hex digits each come to 12354750 characters, so the sheet is
  // near its own limit of 16777216, and the build below has to accept it.
  EXPECT_GT(fs::file_size(dir() / "largest.sheet"), 12000000u);
  const ToolRun built = tool("build largest.sheet rebuilt.fnt");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  // Font to sheet to font must lose nothing, down to the same bytes.
  EXPECT_EQ(read_bytes(dir() / "rebuilt.fnt"), read_bytes(dir() / "largest.fnt"));
}

// ---------------------------------------------------------------------------
// The command line.

std::string project_version() {
  const std::string cmake =
      test_support::read_file(fs::path(MORLEVAN_SOURCE_DIR) / "CMakeLists.txt");
  const std::string key = "project(Morlevan VERSION ";
  const std::size_t start = cmake.find(key);
  // This text cannot match the tool's output, so the comparison fails and shows the reason.
  if (start == std::string::npos) return "no version in CMakeLists.txt";
  // The version runs to the next space. The search starts behind the key, which itself ends in a
  // space. With the key at 0 and "1.2 LANGUAGES" after its 25 characters, end is 28 and the length
  // 28 - 0 - 25 = 3, giving "1.2".
  const std::size_t end = cmake.find(' ', start + key.size());
  return cmake.substr(start + key.size(), end - start - key.size());
}

TEST_F(FontToolTest, HelpAndVersionGoToStandardOutputAndUsageErrorsToStandardError) {
  const ToolRun help = tool("--help");
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 can match at the very start alone, so this checks how the text begins.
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
  // Covers no command, unknown commands, and too few and too many names. The last case shows that
  // --help with anything after it is not taken as the option.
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
    // The reason comes first and the usage follows directly on the next line, both on standard
    // error.
    EXPECT_EQ(run.err.rfind(std::string("morlevan-font: ") + c.why + "\nusage: ", 0), 0u)
        << c.arguments << ": " << run.err;
  }
}

// A standard output that reaches no one (a full disk, or one closed when the
// tool started, which it keeps on /dev/null) fails the run with a message on
// the standard error; a file written stays written, and the message names it.
TEST_F(FontToolTest, WhatTheStandardOutputDoesNotTakeFailsTheRun) {
  write_text(dir() / "valid.sheet", joined(valid_sheet()));
  ASSERT_EQ(tool("build valid.sheet made.fnt").exit_code, 0);
  const Bytes font_bytes = read_bytes(dir() / "made.fnt");
  const std::pair<const char*, const char*> outputs[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "the standard output was closed when the program started"},
  };
  struct Case {
    const char* arguments;
    const char* written;  // the file the command writes, or null
    const char* what;     // what it prints otherwise
  };
  const Case cases[] = {
      {"--help", nullptr, "the help"},
      {"--version", nullptr, "the version"},
      {"build valid.sheet out.fnt", "out.fnt", nullptr},
      {"sheet made.fnt out.sheet", "out.sheet", nullptr},
      {"preview made.fnt out.png", "out.png", nullptr},
  };
  for (const auto& [redirection, reason] : outputs) {
    for (const Case& c : cases) {
      const ToolRun run = tool(c.arguments, redirection);
      EXPECT_EQ(run.exit_code, 1) << redirection << " " << c.arguments;
      const std::string said =
          c.written ? "wrote " + (dir() / c.written).string() +
                          ", but cannot say so on the "
                          "standard output"
                    : std::string("cannot write ") + c.what + " to the standard output";
      EXPECT_EQ(run.err, "morlevan-font: " + said + ": " + reason + "\n")
          << redirection << " " << c.arguments;
      if (c.written) {
        EXPECT_TRUE(fs::is_regular_file(dir() / c.written)) << c.arguments;
      }
    }
    EXPECT_EQ(read_bytes(dir() / "out.fnt"), font_bytes);
    for (const char* made : {"out.fnt", "out.sheet", "out.png"}) fs::remove(dir() / made);
  }
}

// ---------------------------------------------------------------------------
// The preview.

std::uint32_t palette_rgb(std::uint8_t colour) {
  // Widens the entry's DAC levels to 8 bits and packs them as 0xRRGGBB, the form in which the test
  // below collects the preview's pixels.
  const palette_index& entry = lpPalette[colour];
  return static_cast<std::uint32_t>(pc::dac_to_8bit(entry.r)) << 16 |
         static_cast<std::uint32_t>(pc::dac_to_8bit(entry.g)) << 8 | pc::dac_to_8bit(entry.b);
}

TEST_F(FontToolTest, ThePreviewShowsTheGlyphsInTheBuiltInPalette) {
  FontImage image;
  image.height = 2;
  // Glyphs are indexed from the space, character 32, so 'A' is number 33. The other 94 keep width
  // 0 and no pixels, and add no colours of their own.
  image.widths['A' - 32] = 2;
  // Two rows of two pixels: 16 and 0, then 112 and 5. The 0 is there to bring out the grey of the
  // cell.
  image.glyphs['A' - 32] = {16, 0, 112, 5};
  save(image, "small.fnt");
  const ToolRun run = tool("preview small.fnt small.png");
  ASSERT_EQ(run.exit_code, 0) << run.err;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, (dir() / "small.png").c_str()), 0);
  // Set after the header is read, which fills in the picture's own format, and before the buffer
  // is sized from it.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // The set keeps one copy of a colour however many pixels show it, so its size is the number of
    // different colours in the picture.
    colours.insert(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
  // Black, the cell grey of colour 0, and the three colours of the glyph.
  EXPECT_EQ(colours.size(), 5u);
  // These three and black are looked up by value. The grey is not: it is the fifth colour that the
  // count above leaves over. A blended or smoothed pixel would push that count past five.
  for (std::uint8_t colour : {16, 112, 5}) EXPECT_EQ(colours.count(palette_rgb(colour)), 1u);
  EXPECT_EQ(colours.count(0), 1u);
}

}  // namespace
