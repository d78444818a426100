// The values file of --load, --save, F2 and --resume: what it holds, what is
// read back, and how a damaged one is refused, naming the line and the fault.
#include "host/core/values_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/core/text_file.h"
#include "host/run/value_keeper.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Twelve angles from 0 to 360, then the number of bobs from 1 to 100.
constexpr host::ParameterValues kStart = {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
// Differs from kStart in each place, and no number occurs twice, so a value left unread,
// overwritten or put in the wrong place shows up in a comparison. 360 and 100 are the upper ends
// of their ranges.
constexpr host::ParameterValues kEdited = {360, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100};

// Binary mode keeps line ends and NUL bytes as given. The stream closes on return, so the file is
// complete before a test reads it.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ValuesFile : public testing::Test {
 protected:
  // googletest builds a new fixture for each test, so a test starts with its own folder; the tests
  // that count the entries left behind rely on that.
  test_support::TempFolder dir_;
};

// The whole text is compared, so a change to a parameter's name or to the order of the values
// shows up here.
TEST_F(ValuesFile, HoldsACommentNamingTheNumbersAndTheValuesLine) {
  EXPECT_EQ(host::values_file_text(kStart),
            "# x start 1, y start 1, x start 2, y start 2, x spacing 1, y spacing 1, x spacing 2, "
            "y spacing 2, x speed 1, y speed 1, x speed 2, y speed 2, number of bobs\n"
            "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n");
}

TEST_F(ValuesFile, WrittenAndReadBackGivesTheSameValues) {
  fs::path path = dir_ / "kept.txt";
  std::string error;
  ASSERT_TRUE(host::write_values_file(path, kEdited, error)) << error;
  // Starts at zeros, so the equality below can hold only if the values were really read.
  host::ParameterValues read{};
  ASSERT_TRUE(host::read_values_file(path, read, error)) << error;
  EXPECT_EQ(read, kEdited);
  // Written beside and renamed: nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

struct Accepted {
  const char* text;
};

// The accepted forms: the last line end may be missing, the word "values:" may be left out, blanks
// may surround the line and follow the commas, and a UTF-8 byte order mark and CRLF line ends are
// taken. Bytes outside ASCII pass in a comment, though a values line with them is refused in the
// next test.
TEST_F(ValuesFile, TakesCommentsBlanksAndTheFormsOfTheValuesLine) {
  const Accepted cases[] = {
      {"values: 360,1,2,3,4,5,6,7,8,9,10,11,100\n"},
      {"values: 360,1,2,3,4,5,6,7,8,9,10,11,100"},
      {"360,1,2,3,4,5,6,7,8,9,10,11,100\n"},
      {"# my favourite\n\n  values: 360, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100  \n# end\n"},
      {"\xEF\xBB\xBF# \xE2\x80\x94 a comment in UTF-8\r\nvalues: "
       "360,1,2,3,4,5,6,7,8,9,10,11,100\r\n"},
      {"\t# indented comment\n\tvalues: 360,1,2,3,4,5,6,7,8,9,10,11,100\n"},
  };
  for (const Accepted& c : cases) {
    host::ParameterValues read{};
    std::string error;
    // The name is just a label here: the text is passed in directly, and "f.txt" appears at the
    // head of the messages.
    EXPECT_TRUE(host::parse_values_file(c.text, false, "f.txt", read, error)) << c.text << error;
    EXPECT_EQ(read, kEdited) << c.text;
  }
}

struct Refused {
  std::string text;
  std::string message;  // the whole message
};

// Lines, columns and values are numbered from 1. In the NUL row "values: " fills columns 1 to 8
// and "0,0" columns 9 to 11, so the NUL is at column 12. The foreign byte after the full values
// line is at column 39, since that line has 38 characters.
TEST_F(ValuesFile, ADamagedFileIsRefusedNamingTheLineAndTheFault) {
  const std::string good = "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n";
  // Text quoted from the file is cut after 24 characters, as quoted_text does. The 31-digit number
  // is past any built-in integer's range, yet it must be reported as out of range with its digits,
  // not as something other than a number.
  const Refused cases[] = {
      {"",
       "f.txt: the file is empty; a values file holds a line such as 'values: "
       "0,0,0,0,10,10,10,10,1,2,3,4,15'"},
      {"# only\n\n# comments\n",
       "f.txt: no values line; lines 1 to 3 hold only comments and blanks"},
      {"values: 0,0,0,0,10,10,10,10,1,2,3,4\n",
       "f.txt:1: 13 comma-separated values are needed, got 12"},
      {"# twelve and fourteen\nvalues: 0,0,0,0,10,10,10,10,1,2,3,4,15,16\n",
       "f.txt:2: 13 comma-separated values are needed, got 14"},
      {"values: 0,0,0,0,10,ten,10,10,1,2,3,4,15\n",
       "f.txt:1: value 6 (y spacing 1) is 'ten', not a whole number from 0 to 360"},
      {"hello\n", "f.txt:1: 'hello' is neither a comment (#) nor a values line"},
      {"Values: 0,0,0,0,10,10,10,10,1,2,3,4,15 and a long tail\n",
       "f.txt:1: 'Values: 0,0,0,0,10,10,10...' is neither a comment (#) nor a values line"},
      {"\n\nvalues: 0,0,0,0,10,10,10,10,1,2,3,4,101\n",
       "f.txt:3: value 13 (number of bobs) is 101, outside its range 1 to 100"},
      {"values: 361,0,0,0,10,10,10,10,1,2,3,4,15\n",
       "f.txt:1: value 1 (x start 1) is 361, outside its range 0 to 360"},
      {"values: 0,0,0,0,10,10,10,10,1,2,3,4,0\n",
       "f.txt:1: value 13 (number of bobs) is 0, outside its range 1 to 100"},
      {"values: -1,0,0,0,10,10,10,10,1,2,3,4,15\n",
       "f.txt:1: value 1 (x start 1) is -1, outside its range 0 to 360"},
      {good + good, "f.txt:2: a second values line (the first is line 1)"},
      {"values: 0,0,0,0,10,10,10,10,1,2,3,4,1" + std::string(30, '5') + "\n",
       "f.txt:1: value 13 (number of bobs) is 155555555555555555555555... (31 characters), "
       "outside its range 1 to 100"},
      {std::string("values: 0,0\0,0,0,10,10,10,10,1,2,3,4,15\n", 40),
       "f.txt:1: column 12 holds the byte 0x00, which has no place in a values file (it is not "
       "plain text)"},
      {"# fine\nvalues: 0,0,0,0,10,10,10,10,1,2,3,4,15\xC3\xA9\n",
       "f.txt:2: column 39 holds the byte 0xC3, which has no place in a values file (it is not "
       "plain text)"},
      {"# a bell \a in a comment\n" + good,
       "f.txt:1: column 10 holds the byte 0x07, which has no place in a values file (it is not "
       "plain text)"},
      {"# " + std::string(1100, 'x') + "\n" + good,
       "f.txt:1: the line is longer than 1024 characters; a values file has two short lines"},
  };
  for (const Refused& c : cases) {
    // Starts from kEdited, not zeros, so a parser that stored values as it went would be caught:
    // the row ending in 101 has twelve good values before the bad one.
    host::ParameterValues read = kEdited;
    std::string error;
    EXPECT_FALSE(host::parse_values_file(c.text, false, "f.txt", read, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text.substr(0, 80);
    EXPECT_EQ(read, kEdited) << "a refused file leaves the values as they were";
  }
}

// The file passes both limits, the 1024 characters of a line and the 16384 bytes of a file. The
// message must be the one about the line, which is already too long within the part read.
TEST_F(ValuesFile, ALineOfTenMegabytesIsRefusedAfterReadingNoMoreThanTheCap) {
  fs::path path = dir_ / "huge.txt";
  write_file(path, std::string(10 * 1024 * 1024, '1') + "\n");
  host::ParameterValues read{};
  std::string error;
  EXPECT_FALSE(host::read_values_file(path.string(), read, error));
  EXPECT_EQ(error, path.string() +
                       ":1: the line is longer than 1024 characters; a values file has two short "
                       "lines");
}

// The lines are short and valid, so the size alone is at fault. The values line lies beyond the
// cap: a reader that went on would find it and accept the file.
TEST_F(ValuesFile, AFileOfManyShortLinesIsRefusedWhereItPassesTheCap) {
  fs::path path = dir_ / "long.txt";
  std::string text;
  while (text.size() <= host::kMaxValuesFileBytes) text += "# a comment line of some length\n";
  write_file(path, text + "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n");
  host::ParameterValues read{};
  std::string error;
  EXPECT_FALSE(host::read_values_file(path.string(), read, error));
  std::size_t cut_line = host::kMaxValuesFileBytes / 32 + 1;  // 32 bytes a line
  EXPECT_EQ(error, path.string() + ": the file goes on past 16384 bytes (at line " +
                       std::to_string(cut_line) +
                       "); a values file is a comment line and a values line");
}

TEST_F(ValuesFile, ABinaryFileIsRefusedNamingTheFirstForeignByte) {
  fs::path path = dir_ / "picture.png";
  // The length is given because the bytes include NULs, at which a plain literal would end.
  write_file(path, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  host::ParameterValues read{};
  std::string error;
  EXPECT_FALSE(host::read_values_file(path.string(), read, error));
  EXPECT_EQ(error, path.string() +
                       ":1: column 1 holds the byte 0x89, which has no place in a values file (it "
                       "is not plain text)");
}

TEST_F(ValuesFile, WhatIsNoFileIsRefusedWithoutWaiting) {
  host::ParameterValues read{};
  std::string error;
  EXPECT_FALSE(host::read_values_file((dir_ / "none.txt").string(), read, error));
  EXPECT_EQ(error, "cannot read " + (dir_ / "none.txt").string() + ": no such file");
  EXPECT_FALSE(host::read_values_file(dir_.string(), read, error));
  EXPECT_EQ(error, "cannot read " + dir_.string() + ": not a regular file");
  // A named pipe with no writer: opening it must not block.
  fs::path fifo = dir_ / "fifo";
  // A plain blocking open of a pipe for reading waits for a writer. None ever comes here, so a
  // reader that opened it that way would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(host::read_values_file(fifo.string(), read, error));
  EXPECT_EQ(error, "cannot read " + fifo.string() + ": not a regular file");
}

// Two ways to fail: the parent folder is missing, or the target is itself a folder.
TEST_F(ValuesFile, AWriteThatCannotBeDoneNamesTheFileAndLeavesNothing) {
  std::string error;
  EXPECT_FALSE(host::write_values_file((dir_ / "no-folder" / "v.txt").string(), kEdited, error));
  EXPECT_NE(error.find((dir_ / "no-folder" / "v.txt").string()), std::string::npos) << error;
  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(host::write_values_file((dir_ / "folder").string(), kEdited, error));
  EXPECT_EQ(error, (dir_ / "folder").string() + " is not a regular file, so it is not replaced");
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  // The one entry is "folder". So neither a temporary file nor the missing "no-folder" was created
  // by the failed writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// The keeper at the end of a run: --save's file at every end, the last values
// for --resume only when the editing ended normally, whatever the exit code.
struct KeepingCase {
  const char* what;
  int code;
  // Decides, apart from the exit code, whether the last values are kept: two rows end with code 1
  // and differ in this alone.
  host::ValueKeeper::Editing editing;
  bool last_values_kept;
};

TEST_F(ValuesFile, TheLastValuesAreKeptWheneverTheEditingEndedNormally) {
  using Editing = host::ValueKeeper::Editing;
  const KeepingCase cases[] = {
      {"a normal end", 0, Editing::kEndedNormally, true},
      {"a normal end with a failed screenshot", 1, Editing::kEndedNormally, true},
      {"a fatal error", 1, Editing::kFailed, false},
  };
  for (const KeepingCase& c : cases) {
    const fs::path save = dir_ / "save.txt", last = dir_ / "state" / "last-values";
    // The cases share one folder, so what the case before wrote is removed first; otherwise its
    // last-values file would still be there in the fatal case. The state folder is gone too, so a
    // keeper that keeps the values must create it.
    fs::remove_all(dir_ / "state");
    fs::remove(save);
    host::ValueKeeper keeper({save.string(), last.string()});
    // finish hands back the code it was given when its writes succeed.
    EXPECT_EQ(keeper.finish(c.code, kEdited, c.editing), c.code) << c.what;
    host::ParameterValues read{};
    std::string error;
    EXPECT_TRUE(host::read_values_file(save.string(), read, error)) << c.what << ": " << error;
    EXPECT_EQ(read, kEdited) << c.what;
    EXPECT_EQ(fs::exists(last), c.last_values_kept) << c.what;
    // Only the first end writes.
    EXPECT_EQ(keeper.finish(0, kStart, Editing::kEndedNormally), 0) << c.what;
    // The second finish was given kStart, so reading kEdited again shows that it wrote nothing.
    EXPECT_TRUE(host::read_values_file(save.string(), read, error)) << c.what;
    EXPECT_EQ(read, kEdited) << c.what;
  }
}

}  // namespace

// A capped read takes the whole of a file up to the cap and one byte past it,
// whatever the file's size against the buffer's chunks.
TEST_F(ValuesFile, ACappedReadTakesTheFileUpToOneBytePastTheCap) {
  struct Case {
    std::size_t file_bytes, cap, read;
  };
  // The larger cases put the file's end one byte before, at and one byte after a multiple of this
  // size, where a loop reading in chunks is likeliest to lose or repeat bytes.
  constexpr std::size_t kChunk = 64 * 1024;
  const Case cases[] = {
      {0, 100, 0},
      {5, 100, 5},
      {100, 100, 100},
      {101, 100, 101},
      {5000, 100, 101},
      {kChunk - 1, 4 * kChunk, kChunk - 1},
      {kChunk, 4 * kChunk, kChunk},
      {kChunk + 1, 4 * kChunk, kChunk + 1},
      {3 * kChunk + 7, 4 * kChunk, 3 * kChunk + 7},
      {5 * kChunk, 4 * kChunk, 4 * kChunk + 1},
      {2 * kChunk + 3, 2 * kChunk, 2 * kChunk + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_bytes << " bytes, cap " << c.cap);
    std::string bytes(c.file_bytes, '\0');
    // The pattern repeats after 26 bytes, which does not divide 65536 (16 are left over), so a
    // chunk dropped, doubled or misplaced breaks the alphabet at the seam.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const fs::path path = dir_ / "file";
    write_file(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string text;
    EXPECT_EQ(host::read_capped(fd, c.cap, text), 0);
    ::close(fd);
    // The content is compared, not just the length; substr stops at the file's end when c.read
    // equals its size.
    EXPECT_EQ(text, bytes.substr(0, c.read));
  }
}
