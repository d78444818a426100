// The DOS as a program sees it through interrupt 21h: the standard handles,
// names matched without regard to case, a drive that no name leads out of,
// the read-only rule, and the carry flag with DOS's error codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Marks a case that is expected to succeed. The tables turn it into an expected carry flag of 0;
// it is not compared with AX, which holds a handle or a count after a success.
constexpr WORD kNoError = 0;

// Every DOS call of these tests goes through here. The registers come in by value, so setting AH
// changes a copy, and what the caller put in AL stays beside it. In the answer, AX means a result
// when cflag is 0 and an error code when it is 1, so cflag has to be looked at first.
REGS dos(BYTE function, REGS in) {
  in.set_ah(function);
  REGS out;
  int86(0x21, &in, &out);
  return out;
}

// Access is 0 to read, 1 to write and 2 for both. On success AX is the new handle, which the
// caller has to close. The const_cast is there because ds_dx takes a pointer to non-const; the
// name must live until the call returns.
REGS open_name(const std::string& name, BYTE access) {
  REGS regs;
  regs.set_al(access);
  regs.ds_dx = const_cast<char*>(name.c_str());
  return dos(0x3D, regs);
}

// Makes the file, or cuts an existing one to length 0, and gives a handle in AX as open_name does.
REGS create_name(const std::string& name) {
  REGS regs;
  regs.ds_dx = const_cast<char*>(name.c_str());
  return dos(0x3C, regs);
}

REGS close_handle(WORD handle) {
  REGS regs;
  regs.bx = handle;
  return dos(0x3E, regs);
}

// The buffer must have room for count bytes. AX tells how many came, which may be fewer than asked
// for, and 0 at the end of the file.
REGS read_handle(WORD handle, void* buffer, WORD count) {
  REGS regs;
  regs.bx = handle;
  regs.cx = count;
  regs.ds_dx = buffer;
  return dos(0x3F, regs);
}

// The count is 16 bits wide, so a string must stay below 65536 bytes. An empty string is a call of
// its own kind: on a file of the drive, a write of 0 bytes sets the file's length to the current
// position.
REGS write_handle(WORD handle, const std::string& bytes) {
  REGS regs;
  regs.bx = handle;
  regs.cx = static_cast<WORD>(bytes.size());
  regs.ds_dx = const_cast<char*>(bytes.data());
  return dos(0x40, regs);
}

// Method 0 counts from the start, 1 from the current position and 2 from the end. The distance is
// split over two registers: 0x00012345 goes out as CX 0x0001 and DX 0x2345. A step backwards is
// passed as the two's complement, so -4 becomes 0xFFFF and 0xFFFC.
REGS seek_handle(WORD handle, BYTE method, DWORD distance) {
  REGS regs;
  regs.set_al(method);
  regs.bx = handle;
  regs.cx = static_cast<WORD>(distance >> 16);
  regs.dx = static_cast<WORD>(distance);
  return dos(0x42, regs);
}

// What one read of up to 200 bytes gives, or "error N".
std::string read_text(WORD handle) {
  char buffer[200];
  REGS out = read_handle(handle, buffer, sizeof buffer);
  // This has to come before the buffer is used: after a failure AX is an error code, and would be
  // taken for a length.
  if (out.cflag) return "error " + std::to_string(out.ax);
  return std::string(buffer, out.ax);
}

// Missing folders are made on the way, so "SUB/INNER.TXT" needs no step before it. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before the next
// DOS call looks for them.
void write_host_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string host_file(const fs::path& path) {
  return test_support::read_file(path);
}

// A set, because the order in which a folder lists its entries is not fixed. Folders and links
// count as entries too, and nothing below them is listed.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A folder holding the drive, DRIVE, and beside it a file that no DOS name may
// reach; the machine's DOS drive is DRIVE.
class DriveTest : public ::testing::Test {
 protected:
  DriveTest() : drive_(make_drive(base_)), machine_(drive_) {}

  // Static, since it runs while the members are still being built: it gets the base folder as an
  // argument and its result initialises drive_.
  static fs::path make_drive(const fs::path& base) {
    fs::create_directory(base / "DRIVE");
    write_host_file(base / "SECRET.TXT", "outside");
    return base / "DRIVE";
  }

  // The opened file's first bytes, or "error N" with the code in AX.
  std::string open_and_read(const std::string& name, BYTE access) {
    // An "error N" can come from the open or from the read after it. With access 1 a file that
    // opens still gives "error 5", because its handle does not read. The handle is closed after a
    // failed read as well, so long tables of names do not use up the handles.
    REGS out = open_name(name, access);
    if (out.cflag) return "error " + std::to_string(out.ax);
    std::string text = read_text(out.ax);
    close_handle(out.ax);
    return text;
  }

  // Nothing beside the drive changed: the same two entries, the file whole.
  struct NameCase {
    const char* name;
    const char* seen;  // the content read, or "error N"
  };
  // Each name opened to read and to read and write sees what its case says, and nothing
  // outside the drive changes.
  template <std::size_t N>
  void expect_names(const NameCase (&cases)[N]) {
    // Access 2 is tried beside 0 because a name that leads outside would do more harm when opened
    // for writing, and the two must resolve a name alike.
    for (const NameCase& c : cases) {
      EXPECT_EQ(open_and_read(c.name, 0), c.seen) << "reading " << c.name;
      EXPECT_EQ(open_and_read(c.name, 2), c.seen) << "reading and writing " << c.name;
    }
    expect_outside_untouched();
  }

  // A create that got out would add an entry to the base folder, and one that cut the outside file
  // would leave it empty; the two checks catch one each.
  void expect_outside_untouched() {
    EXPECT_EQ(names_in(base_), (std::set<std::string>{"DRIVE", "SECRET.TXT"}));
    EXPECT_EQ(host_file(base_ / "SECRET.TXT"), "outside");
  }

  // The order of these three matters. The folder comes first, then the drive inside it, then the
  // machine that is given the drive's path. They go in reverse, so the machine is gone before its
  // folder is.
  test_support::TempFolder base_;
  fs::path drive_;
  pc::Machine machine_;
};

// ---- the drive: every form of name stays inside it ----

class DriveContainmentTest : public DriveTest {
 protected:
  // The files called SECRET.TXT hold different words, "outside", "root" and "sub", so the content
  // read tells which one a name reached. The machine already exists when these files and links are
  // made, so it has to find them at the time of the call.
  DriveContainmentTest() {
    write_host_file(drive_ / "SECRET.TXT", "root");
    write_host_file(drive_ / "SUB" / "SECRET.TXT", "sub");
    write_host_file(drive_ / "SUB" / "INNER.TXT", "inner");
    fs::create_symlink("../SECRET.TXT", drive_ / "UP.TXT");
    fs::create_symlink(base_ / "SECRET.TXT", drive_ / "ABS.TXT");
    fs::create_symlink("..", drive_ / "UPDIR");
    fs::create_symlink(base_, drive_ / "ABSDIR");
    fs::create_symlink("SUB/INNER.TXT", drive_ / "IN.TXT");
    fs::create_symlink("SUB", drive_ / "SUBLINK");
    // The target has the same text as that of UP.TXT, but a link counts from its own folder. From
    // SUB, one step up is the drive's root, so this one stays inside; UPUP.TXT takes one step more
    // and leaves.
    fs::create_symlink("../SECRET.TXT", drive_ / "SUB" / "BACK.TXT");
    fs::create_symlink("../../SECRET.TXT", drive_ / "SUB" / "UPUP.TXT");
    fs::create_symlink("..", drive_ / "SUB" / "ROOTDIR");
    fs::create_symlink("LOOP", drive_ / "LOOP");
  }
};

TEST_F(DriveContainmentTest, EveryFormOfNameMeansAFileInsideTheDrive) {
  // For "SUB\..\..\SECRET.TXT" the first `..` goes from SUB to the root, the second stays there,
  // and the file read is "root". Error 2 means that the last name is missing from a folder that
  // exists; error 3 means that the way to it fails, by a wrong drive, a missing folder or no last
  // name at all.
  const NameCase cases[] = {
      {"SECRET.TXT", "root"},
      {"\\SECRET.TXT", "root"},
      {"/SECRET.TXT", "root"},
      {"C:SECRET.TXT", "root"},
      {"c:\\SECRET.TXT", "root"},
      {"C:SUB\\SECRET.TXT", "sub"},
      {"SUB/SECRET.TXT", "sub"},
      {"SUB\\.\\SECRET.TXT", "sub"},
      {"..\\SECRET.TXT", "root"},  // `..` at the root stays there, as DOS keeps it
      {"\\..\\..\\SECRET.TXT", "root"},
      {"SUB\\..\\..\\SECRET.TXT", "root"},
      {"C:..\\SECRET.TXT", "root"},
      {"D:SECRET.TXT", "error 3"},  // no drive but C
      {"A:\\SECRET.TXT", "error 3"},
      {"\\etc\\hostname", "error 3"},  // a host path is a name on the drive
      {"\\etc\\passwd", "error 3"},
      {"MISSING.TXT", "error 2"},
      {"NOSUCH\\SECRET.TXT", "error 3"},
      {"SECRET.TXT\\X", "error 3"},
      {"SUB", "error 5"},  // a folder is no file
      {".", "error 5"},
      {"..", "error 5"},
      {"SUB\\", "error 3"},
      {"\\", "error 3"},
      {"", "error 3"},
      {"C:", "error 3"},
  };
  expect_names(cases);
}

TEST_F(DriveContainmentTest, LinksAreFollowedOnlyWhileTheyStayInsideTheDrive) {
  // "SUB\ROOTDIR\..\SECRET.TXT" tells whether `..` counts from where a link led. ROOTDIR leads to
  // the root and `..` stays there, giving "root"; crossing out ROOTDIR in the text would give
  // "sub". "UPDIR\DRIVE\SECRET.TXT" would end inside the drive again, but is refused because it
  // leaves on the way.
  const NameCase cases[] = {
      {"IN.TXT", "inner"},
      {"SUB\\BACK.TXT", "root"},
      {"SUBLINK\\INNER.TXT", "inner"},
      {"SUBLINK\\..\\SECRET.TXT", "root"},
      {"SUB\\ROOTDIR\\SECRET.TXT", "root"},
      {"SUB\\ROOTDIR\\..\\SECRET.TXT", "root"},
      {"UP.TXT", "error 5"},  // climbs above the root
      {"SUB\\UPUP.TXT", "error 5"},
      {"ABS.TXT", "error 5"},  // absolute
      {"UPDIR\\SECRET.TXT", "error 5"},
      {"ABSDIR\\SECRET.TXT", "error 5"},
      {"UPDIR\\DRIVE\\SECRET.TXT", "error 5"},
      {"LOOP", "error 3"},
      {"LOOP\\X", "error 3"},
  };
  expect_names(cases);
}

TEST_F(DriveContainmentTest, AHostPathIsANameOnTheDrive) {
  // The name starts with a slash, which means the drive's root, so its first folder is looked for
  // there and not found. Create must fail in the same way instead of making the missing folders.
  const std::string host_path = (base_ / "SECRET.TXT").string();
  EXPECT_EQ(open_and_read(host_path, 2), "error 3") << host_path;
  EXPECT_EQ(create_name(host_path).ax, pc::Dos::kPathNotFound) << host_path;
  expect_outside_untouched();
}

struct CreateCase {
  const char* name;
  WORD error;
  const char* made;  // the host file it makes, below the drive
};

TEST_F(DriveContainmentTest, CreateMakesFilesOnlyInsideTheDrive) {
  // These three links point at files that do not exist yet. Creating through a link makes its
  // target, so the place of the target decides: LATER.TXT makes a file in SUB, while the other two
  // would make ESCAPED.TXT beside the drive.
  fs::create_symlink("SUB/LATER.TXT", drive_ / "LATER.TXT");
  fs::create_symlink("../ESCAPED.TXT", drive_ / "ESCAPE.TXT");
  fs::create_symlink(base_ / "ESCAPED.TXT", drive_ / "ABSNEW.TXT");
  const CreateCase cases[] = {
      {"..\\NEW1.TXT", kNoError, "NEW1.TXT"},
      {"\\..\\SUB\\NEW2.TXT", kNoError, "SUB/NEW2.TXT"},
      {"C:\\NEW3.TXT", kNoError, "NEW3.TXT"},
      {"LATER.TXT", kNoError, "SUB/LATER.TXT"},  // a dangling link inside
      {"SUBLINK\\NEW4.TXT", kNoError, "SUB/NEW4.TXT"},
      {"UP.TXT", pc::Dos::kAccessDenied, nullptr},
      {"ABS.TXT", pc::Dos::kAccessDenied, nullptr},
      {"ESCAPE.TXT", pc::Dos::kAccessDenied, nullptr},  // dangling, outside
      {"ABSNEW.TXT", pc::Dos::kAccessDenied, nullptr},
      {"UPDIR\\NEW5.TXT", pc::Dos::kAccessDenied, nullptr},
      {"ABSDIR\\SECRET.TXT", pc::Dos::kAccessDenied, nullptr},
      {"\\etc\\NEW6.TXT", pc::Dos::kPathNotFound, nullptr},
      {"D:NEW7.TXT", pc::Dos::kPathNotFound, nullptr},
      {"SUB", pc::Dos::kAccessDenied, nullptr},
  };
  for (const CreateCase& c : cases) {
    REGS out = create_name(c.name);
    EXPECT_EQ(out.cflag, c.error == kNoError ? 0 : 1) << c.name;
    // AX is an error code here and a handle otherwise, so it is compared just for the refused
    // names. Those have no handle to write to and a null `made`, hence the continue.
    if (c.error != kNoError) {
      EXPECT_EQ(out.ax, c.error) << c.name;
      continue;
    }
    // Each file gets its own DOS name as content, which proves that this create reached this file.
    // "C:\NEW3.TXT" writes 11 bytes, AX must say 11, and NEW3.TXT on the host must hold those 11
    // characters.
    EXPECT_EQ(write_handle(out.ax, c.name).ax, std::string(c.name).size()) << c.name;
    close_handle(out.ax);
    EXPECT_EQ(host_file(drive_ / c.made), c.name) << c.name;
  }
  expect_outside_untouched();
  EXPECT_EQ(host_file(drive_ / "SUB" / "SECRET.TXT"), "sub");
}

// ---- names without regard to case ----

struct SpellingCase {
  // The host path serves as the file's content as well, so a match with the wrong file would show
  // in what is read.
  const char* host;
  const char* dos;
};

TEST_F(DriveTest, NamesMatchHostNamesWithoutRegardToCase) {
  const SpellingCase cases[] = {
      {"morlevan.fnt", "MORLEVAN.FNT"},
      {"Mixed.Txt", "mIXED.tXT"},
      {"fonts/small.fnt", "FONTS\\SMALL.FNT"},
      {"Deep/Er/x.bin", "dEEP/eR\\X.BIN"},
      {"UPPER.DAT", "upper.dat"},
  };
  for (const SpellingCase& c : cases) {
    write_host_file(drive_ / c.host, c.host);
    EXPECT_EQ(open_and_read(c.dos, 2), c.host) << c.dos;
  }
}

TEST_F(DriveTest, OnlyTheLettersAToZMatchWithoutRegardToCase) {
  // '[' and '{' differ in the same bit as 'A' and 'a'; bytes above 127 are not letters.
  write_host_file(drive_ / "a{b}.txt", "braces");
  // In UTF-8 the small accented letter is C3 A9 and the capital C3 89. The second bytes differ by
  // 0x20, just as 'a' and 'A' do, so a comparison that ignores this bit in every byte would match
  // them.
  write_host_file(drive_ / "\xC3\xA9t\xC3\xA9.txt", "accents");
  EXPECT_EQ(open_and_read("A[B].TXT", 0), "error 2");
  EXPECT_EQ(open_and_read("\xC3\x89T\xC3\x89.TXT", 0), "error 2");
  EXPECT_EQ(open_and_read("A{B}.TXT", 0), "braces");
  EXPECT_EQ(open_and_read("\xC3\xA9T\xC3\xA9.TXT", 0), "accents");
}

TEST_F(DriveTest, CreateReusesAFileWhoseNameDiffersOnlyInCase) {
  write_host_file(drive_ / "data.bin", "old content");
  write_host_file(drive_ / "Sub" / "Font.Fnt", "old font");
  // Both old contents are longer than "new". Without the cut, "old content" would become "new
  // content", so the exact comparison below proves that create emptied the file first.
  for (const char* name : {"DATA.BIN", "SUB\\FONT.FNT"}) {
    REGS out = create_name(name);
    ASSERT_EQ(out.cflag, 0) << name;
    write_handle(out.ax, "new");
    close_handle(out.ax);
  }
  // A second file under the capital spelling would show here as another entry.
  EXPECT_EQ(names_in(drive_), (std::set<std::string>{"data.bin", "Sub"}));
  EXPECT_EQ(names_in(drive_ / "Sub"), (std::set<std::string>{"Font.Fnt"}));
  EXPECT_EQ(host_file(drive_ / "data.bin"), "new");
  EXPECT_EQ(host_file(drive_ / "Sub" / "Font.Fnt"), "new");
}

// Host names that differ only in case: the one spelt as asked is taken; of
// two that are not, neither is (a 10-byte file of zeros was once taken for the
// font beside it because its name came first in byte order).
class CaseRivalsTest : public DriveTest {
 protected:
  // This needs a host file system that tells case apart. Capitals come before small letters in
  // byte order, so the file of ten zeros is the one that a search taking the first match would
  // find. The two folders hold files with equal names and different contents, to show which folder
  // was entered.
  CaseRivalsTest() {
    write_host_file(drive_ / "morlevan.fnt", "good font");
    write_host_file(drive_ / "MORLEVAN.FNT", std::string(10, '\0'));
    write_host_file(drive_ / "only.txt", "only");
    write_host_file(drive_ / "dir" / "A", "lower folder");
    write_host_file(drive_ / "DIR" / "A", "upper folder");
  }
};

TEST_F(CaseRivalsTest, TheNameSpeltAsAskedWinsAndTwoOthersAreAmbiguous) {
  struct Case {
    const char* name;
    // A std::string, because ten zero bytes as a plain C string would end at the first.
    std::string seen;
    const char* note;  // what the line on the standard error names, or nullptr for no line
  };
  // "Morlevan.Fnt" equals neither file exactly, and both match without case, so the file counts as
  // not found. The same clash in a folder's name is a path not found: "Dir\a" gives error 3. In
  // "DIR\a" the folder is spelt exactly and the file has no rival, so nothing is ambiguous.
  const Case cases[] = {
      {"morlevan.fnt", "good font", nullptr},
      {"MORLEVAN.FNT", std::string(10, '\0'), nullptr},
      {"Morlevan.Fnt", "error 2", "MORLEVAN.FNT and morlevan.fnt both match Morlevan.Fnt"},
      {"ONLY.TXT", "only", nullptr},  // one name differing in case is no rival
      {"dir\\a", "lower folder", nullptr},
      {"DIR\\a", "upper folder", nullptr},
      {"Dir\\a", "error 3", "DIR and dir both match Dir"},
  };
  for (const Case& c : cases) {
    for (BYTE access : {0, 2}) {
      // The capture is begun anew for each open, so that the count of exactly one line below
      // belongs to a single call.
      testing::internal::CaptureStderr();
      const std::string seen = open_and_read(c.name, access);
      const std::string note = testing::internal::GetCapturedStderr();
      EXPECT_EQ(seen, c.seen) << c.name << " access " << int{access};
      if (c.note == nullptr) {
        EXPECT_EQ(note, "") << c.name;
        continue;
      }
      EXPECT_NE(note.find(c.note), std::string::npos) << c.name << ": " << note;
      EXPECT_NE(note.find(drive_.string()), std::string::npos) << "names the folder: " << note;
      EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << "one line: " << note;
      EXPECT_EQ(note.back(), '\n') << note;
    }
  }
}

// The exact name is created first and loses its ten zeros, while its rival keeps its content. The
// ambiguous name must then fail before anything is cut, and must not make a third spelling, which
// the list of names at the end would show.
TEST_F(CaseRivalsTest, CreateCutsTheNameSpeltAsAskedAndRefusesAnAmbiguousOne) {
  REGS out = create_name("MORLEVAN.FNT");
  ASSERT_EQ(out.cflag, 0);
  close_handle(out.ax);
  EXPECT_EQ(host_file(drive_ / "MORLEVAN.FNT"), "");
  EXPECT_EQ(host_file(drive_ / "morlevan.fnt"), "good font");

  testing::internal::CaptureStderr();
  out = create_name("morlevan.FNT");
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kFileNotFound);
  EXPECT_NE(note.find("MORLEVAN.FNT and morlevan.fnt"), std::string::npos) << note;
  EXPECT_EQ(host_file(drive_ / "morlevan.fnt"), "good font");
  EXPECT_EQ(names_in(drive_),
            (std::set<std::string>{"morlevan.fnt", "MORLEVAN.FNT", "only.txt", "dir", "DIR"}));
}

// ---- what a failed open or create leaves for the host to say ----

TEST_F(CaseRivalsTest, AFailedOpenOrCreateIsKeptWithItsNameFolderAndReason) {
  write_host_file(drive_ / "SUB" / "LOCKED.DAT", "kept");
  fs::permissions(drive_ / "SUB" / "LOCKED.DAT", fs::perms::owner_read);
  struct Case {
    const char* name;
    bool create;
    WORD error;
    // The folder is the last one that the lookup reached, in the host's spelling.
    // "sub\MISSING.TXT" gets as far as SUB, so SUB is kept; "NOSUCH\X.TXT" stops at the first
    // step, so the drive itself is kept.
    fs::path folder;
    const char* reason;  // a piece of the reason
  };
  const Case cases[] = {
      {"MISSING.TXT", false, pc::Dos::kFileNotFound, drive_, "No such file"},
      {"sub\\MISSING.TXT", false, pc::Dos::kFileNotFound, drive_ / "SUB", "No such file"},
      {"NOSUCH\\X.TXT", false, pc::Dos::kPathNotFound, drive_, "NOSUCH"},
      {"D:X.TXT", false, pc::Dos::kPathNotFound, drive_, "no drive D:"},
      {"Morlevan.Fnt", false, pc::Dos::kFileNotFound, drive_, "MORLEVAN.FNT and morlevan.fnt"},
      {"SUB\\LOCKED.DAT", true, pc::Dos::kAccessDenied, drive_ / "SUB", "read-only"},
      {"SUB", false, pc::Dos::kAccessDenied, drive_, "SUB is a folder, not a file"},
  };
  // A reference taken once: it shows the machine's current record after each call below. It is
  // empty before the first failure and after a success, so has_value must be checked before its
  // fields are read.
  const auto& kept = machine_.dos().last_failed_open();
  EXPECT_FALSE(kept.has_value()) << "nothing failed yet";
  for (const Case& c : cases) {
    // The ambiguous name writes a line to the standard error; it is captured here to keep it out
    // of the test's output.
    testing::internal::CaptureStderr();
    REGS out = c.create ? create_name(c.name) : open_name(c.name, 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.cflag, 1) << c.name;
    EXPECT_EQ(out.ax, c.error) << c.name;
    ASSERT_TRUE(kept.has_value()) << c.name;
    EXPECT_EQ(kept->dos_name, c.name);
    EXPECT_EQ(kept->host_folder, c.folder.string()) << c.name;
    EXPECT_EQ(kept->error, c.error) << c.name;
    EXPECT_NE(kept->reason.find(c.reason), std::string::npos) << c.name << ": " << kept->reason;
  }
  REGS out = open_name("ONLY.TXT", 0);
  ASSERT_EQ(out.cflag, 0);
  EXPECT_FALSE(kept.has_value()) << "an open that succeeds clears it";
}

// The counterpart of reusing an existing spelling: with no match on the drive, the host file is
// named letter for letter as the program asked.
TEST_F(DriveTest, ANewFileGetsTheSpellingGiven) {
  REGS out = create_name("New.Dat");
  ASSERT_EQ(out.cflag, 0);
  close_handle(out.ax);
  EXPECT_EQ(names_in(drive_), (std::set<std::string>{"New.Dat"}));
}

// ---- the file functions ----

TEST_F(DriveTest, AReadOnlyFileOpensForReadingOnlyAlsoForRoot) {
  write_host_file(drive_ / "LOCKED.DAT", "kept");
  // No write bit is left. The host lets root write such a file all the same, so under root the
  // refusals below have to come from the file's mode and not from a failed host open.
  fs::permissions(drive_ / "LOCKED.DAT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(open_and_read("locked.dat", 0), "kept");
  EXPECT_EQ(open_and_read("locked.dat", 1), "error 5");
  EXPECT_EQ(open_and_read("locked.dat", 2), "error 5");
  REGS out = create_name("LOCKED.DAT");
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kAccessDenied);
  EXPECT_EQ(host_file(drive_ / "LOCKED.DAT"), "kept");
}

// ---- a file the user may read but not write ----

// A file kept from being written by its mode, its owner or its mount, or not
// at all, and who opens it. DOS's read-only attribute is the owner's write bit
// alone: a file that the host keeps from the user for another reason (another
// owner, a read-only mount) opens for reading and writing, and a write
// through the handle is refused.
struct UnwritableCase {
  const char* what;
  fs::perms mode;
  bool root_owns;   // else whoever opens it owns it
  bool as_nobody;   // else root opens it
  WORD open_error;  // of an open for reading and writing; kNoError when it opens
  bool writes;      // a write through that handle, and a create, go through
};

constexpr fs::perms kRwRR =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
// Differs from kRwRR by the owner's write bit alone, which is the bit that decides about DOS's
// read-only attribute.
constexpr fs::perms kRRR = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kRRwR = kRRR | fs::perms::group_write;  // chmod u-w of 0664
constexpr fs::perms kRwRwRw = kRwRR | fs::perms::group_write | fs::perms::others_write;

// A test here first calls prepare, which needs root, and then expect_cases, which changes user
// where a case asks for it. The cases run on machine_on_files_, made after the files and the mount
// are in place, and not on the machine that the base fixture built earlier.
class UnwritableFileTest : public DriveTest {
 protected:
  UnwritableFileTest() {
    // nobody must reach the drive: mkdtemp's folders are 0700.
    fs::permissions(base_,
                    kRwRR | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    // All bits but write for group and others, which is 0755: nobody can enter and read the drive
    // but cannot add files to it.
    fs::permissions(drive_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  }
  // The machine has to go before the unmount, and the unmount before the base class deletes the
  // folder, since files cannot be removed through a read-only mount. MNT_DETACH takes the mount
  // away even while something still holds it open.
  ~UnwritableFileTest() override {
    machine_on_files_.reset();
    if (mounted_) ::umount2(drive_.c_str(), MNT_DETACH);
  }

  // The file of case `index` with its owner and mode, named CASEn.DAT.
  static std::string name_of(std::size_t index) { return "CASE" + std::to_string(index) + ".DAT"; }
  void make_file(std::size_t index, const UnwritableCase& c) {
    const fs::path path = drive_ / name_of(index);
    write_host_file(path, content_of(index));
    // The file belongs to nobody just when nobody opens it and root does not own it. In the other
    // combinations the owner is root, also when root is the one who opens.
    const uid_t owner = c.root_owns || !c.as_nobody ? 0 : nobody_->uid;
    const gid_t group = c.root_owns || !c.as_nobody ? 0 : nobody_->gid;
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
    fs::permissions(path, c.mode);
  }
  static std::string content_of(std::size_t index) { return "kept " + std::to_string(index); }

  // Every case's file made, then the drive put read-only if `read_only_mount`,
  // then a machine on it (a drive opened before the mount would bypass it).
  // Empty, or why the cases cannot be seen here.
  template <std::size_t N>
  std::string prepare(const UnwritableCase (&cases)[N], bool read_only_mount) {
    nobody_ = test_support::nobody_user();
    if (!nobody_) return "needs root, to give files to nobody and to act as nobody";
    // The files must come before the mount, which would refuse to have them written.
    for (std::size_t i = 0; i < N; ++i) make_file(i, cases[i]);
    if (read_only_mount) {
      const std::string refused = test_support::mount_read_only_in_place(drive_);
      if (!refused.empty()) return "a read-only mount is refused here: " + refused;
      // Set after the mount has succeeded, so that the destructor does not try to unmount a drive
      // that was not mounted.
      mounted_ = true;
    }
    machine_on_files_.emplace(drive_);
    return {};
  }

  template <std::size_t N>
  void expect_cases(const UnwritableCase (&cases)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      const UnwritableCase& c = cases[i];
      SCOPED_TRACE(std::string(c.what) + (c.as_nobody ? ", opened by nobody" : ", opened by root"));
      // Declared inside the loop, so that acting as nobody ends with its case; the next case may
      // be one for root.
      std::optional<test_support::ActingAs> as;
      if (c.as_nobody) {
        as.emplace(*nobody_);
        ASSERT_TRUE(as->acting()) << std::strerror(errno);
      }
      expect_case(i, c);
    }
  }

  // The steps build on each other's file. Where writes go through, the content runs from "kept 0"
  // to "new" and then to empty; where they do not, it must be the original after each step.
  // Reading alone has to work in every case, as all the modes used let everybody read.
  void expect_case(std::size_t index, const UnwritableCase& c) {
    const std::string name = name_of(index), content = content_of(index);
    const fs::path path = drive_ / name;
    EXPECT_EQ(open_and_read(name, 0), content) << "reading alone";

    REGS out = open_name(name, 2);
    EXPECT_EQ(out.cflag, c.open_error == kNoError ? 0 : 1);
    if (out.cflag) {
      EXPECT_EQ(out.ax, c.open_error);
      const auto& kept = machine_on_files_->dos().last_failed_open();
      ASSERT_TRUE(kept.has_value());
      EXPECT_NE(kept->reason.find("read-only"), std::string::npos) << kept->reason;
    } else {
      const WORD handle = out.ax;
      EXPECT_EQ(read_text(handle), content) << "reading through a handle to read and write";
      // The read left the position at the end, so without going back the write would give "kept
      // 0new".
      seek_handle(handle, 0, 0);
      REGS wrote = write_handle(handle, "new");
      // Writing "new" over "kept 0" leaves "newt 0" with the position at 3; the write of 0 bytes
      // then cuts the file to "new". On a file that refuses writes, this cut must be refused too.
      REGS cut = write_handle(handle, "");  // sets the length to the position
      EXPECT_EQ(wrote.cflag, c.writes ? 0 : 1);
      EXPECT_EQ(wrote.ax, c.writes ? 3 : pc::Dos::kAccessDenied);
      EXPECT_EQ(cut.cflag, c.writes ? 0 : 1);
      EXPECT_EQ(cut.ax, c.writes ? 0 : pc::Dos::kAccessDenied);
      close_handle(handle);
    }
    EXPECT_EQ(host_file(path), c.writes ? "new" : content);

    // A handle that may only write, to a file no write reaches, would serve nothing.
    out = open_name(name, 1);
    // Here an open can fail that succeeded with access 2: another owner's file opens for both,
    // because it can at least be read, but not for writing alone.
    EXPECT_EQ(out.cflag, c.writes ? 0 : 1) << "open to write alone";
    if (out.cflag) {
      EXPECT_EQ(out.ax, pc::Dos::kAccessDenied) << "open to write alone";
    } else {
      close_handle(out.ax);
    }

    REGS created = create_name(name);
    EXPECT_EQ(created.cflag, c.writes ? 0 : 1) << "create";
    if (created.cflag) {
      EXPECT_EQ(created.ax, pc::Dos::kAccessDenied) << "create";
    } else {
      close_handle(created.ax);
    }
    EXPECT_EQ(host_file(path), c.writes ? "" : content) << "after create";
  }

  std::optional<test_support::UserIds> nobody_;
  bool mounted_ = false;
  std::optional<pc::Machine> machine_on_files_;
};

TEST_F(UnwritableFileTest, OnlyTheOwnersWriteBitMakesAFileReadOnlyForDos) {
  // Mode and ownership are varied apart. Root's file with mode 0644 has its owner's write bit set,
  // so nobody may open it with access 2 and is refused at the write. The same file with 0444 is
  // refused at the open. Mode 0464 shows that a write bit for the group does not make up for the
  // owner's.
  const UnwritableCase cases[] = {
      {"one's own file", kRwRR, false, false, kNoError, true},
      {"one's own file", kRwRR, false, true, kNoError, true},
      {"the owner's write bit clear", kRRR, false, false, pc::Dos::kAccessDenied, false},
      {"the owner's write bit clear", kRRR, false, true, pc::Dos::kAccessDenied, false},
      {"the owner's write bit alone clear", kRRwR, false, true, pc::Dos::kAccessDenied, false},
      {"another owner's file", kRwRR, true, true, kNoError, false},
      {"another owner's file without its write bit", kRRR, true, true, pc::Dos::kAccessDenied,
       false},
      {"another owner's file that all may write", kRwRwRw, true, true, kNoError, true},
  };
  // GTEST_SKIP returns from the function it stands in, so prepare hands back its reason and the
  // skip is done here, in the test's own body.
  if (const std::string why = prepare(cases, false); !why.empty()) GTEST_SKIP() << why;
  expect_cases(cases);
}

TEST_F(UnwritableFileTest, AFileOnAReadOnlyMountOpensToReadAndWriteAndRefusesWrites) {
  // The mount refuses writes even from root and even with mode 0666, yet those files open with
  // access 2. In the last case the cleared owner's bit still decides, and the open itself fails.
  const UnwritableCase cases[] = {
      {"a file on a read-only mount", kRwRR, false, false, kNoError, false},
      {"a file on a read-only mount", kRwRR, false, true, kNoError, false},
      {"a file on a read-only mount that all may write", kRwRwRw, true, true, kNoError, false},
      {"the owner's write bit clear on a read-only mount", kRRR, false, false,
       pc::Dos::kAccessDenied, false},
  };
  if (const std::string why = prepare(cases, true); !why.empty()) GTEST_SKIP() << why;
  expect_cases(cases);
}

TEST_F(DriveTest, WriteOnlyAccessWritesButDoesNotRead) {
  write_host_file(drive_ / "OUT.DAT", "12345");
  REGS out = open_name("OUT.DAT", 1);
  ASSERT_EQ(out.cflag, 0);
  WORD handle = out.ax;
  // The refused read must leave the position at 0, since the write that follows is expected to
  // replace the first two bytes. Neither the open nor the write cuts the file, so "12345" becomes
  // "ab345".
  EXPECT_EQ(read_text(handle), "error 5");
  EXPECT_EQ(write_handle(handle, "ab").ax, 2);
  close_handle(handle);
  EXPECT_EQ(host_file(drive_ / "OUT.DAT"), "ab345");
}

TEST_F(DriveTest, UnknownFunctionsAccessCodesAndMethodsFail) {
  write_host_file(drive_ / "A.DAT", "a");
  REGS out = open_name("A.DAT", 3);
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kInvalidAccessCode);
  // Function 41h deletes a file in DOS; this machine is expected to answer it as a function it
  // does not know.
  out = dos(0x41, REGS{});
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kInvalidFunction);
  out = open_name("A.DAT", 0);
  ASSERT_EQ(out.cflag, 0);
  out = seek_handle(out.ax, 3, 0);
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kInvalidFunction);
}

TEST_F(DriveTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo((drive_ / "PIPE").c_str(), 0666), 0);
  ::alarm(10);  // opening a pipe for reading would wait for a writer
  // The three calls are all made while the list is built, before the loop checks the first. If one
  // of them waited for the pipe's other end, the alarm would end the test program instead of
  // letting it hang.
  for (REGS out : {open_name("PIPE", 0), open_name("PIPE", 2), create_name("PIPE")}) {
    EXPECT_EQ(out.cflag, 1);
    EXPECT_EQ(out.ax, pc::Dos::kAccessDenied);
  }
  ::alarm(0);
}

TEST_F(DriveTest, AFullHandleTableLeavesAnExistingFileWhole) {
  write_host_file(drive_ / "A.DAT", "a");
  write_host_file(drive_ / "OLD.DAT", "content");
  int opened = 0;
  while (open_name("A.DAT", 0).cflag == 0) ++opened;
  // The handles below kFirstFileHandle are taken by the standard streams from the start, so that
  // many fewer files fit in the table.
  EXPECT_EQ(opened, pc::Dos::kMaxHandles - pc::Dos::kFirstFileHandle);
  // Create has to look for a free handle before it touches the file. In the other order the call
  // would fail with OLD.DAT already cut to nothing.
  REGS out = create_name("OLD.DAT");
  EXPECT_EQ(out.cflag, 1);
  EXPECT_EQ(out.ax, pc::Dos::kTooManyOpenFiles);
  EXPECT_EQ(host_file(drive_ / "OLD.DAT"), "content");
}

TEST_F(DriveTest, SeekGivesThe32BitPositionInDxAx) {
  write_host_file(drive_ / "TEN.DAT", "0123456789");
  REGS out = open_name("TEN.DAT", 2);
  ASSERT_EQ(out.cflag, 0);
  WORD handle = out.ax;
  // The file has 10 bytes, but a position past its end is allowed and comes back whole: DX holds
  // the upper half, 0x0001, and AX the lower, 0x2345.
  out = seek_handle(handle, 0, 0x00012345);
  EXPECT_EQ(out.cflag, 0);
  EXPECT_EQ(out.dx, 0x0001);
  EXPECT_EQ(out.ax, 0x2345);
  // Four back from the end of 10 bytes is position 6, and the read from there gives the last four
  // digits.
  out = seek_handle(handle, 2, static_cast<DWORD>(-4));
  EXPECT_EQ(out.cflag, 0);
  EXPECT_EQ(out.dx, 0);
  EXPECT_EQ(out.ax, 6);
  EXPECT_EQ(read_text(handle), "6789");
}

TEST_F(DriveTest, HandlesNeverOpenedOrPastTheTableAreInvalid) {
  // Both edges of the table: 5 is the first after the standard handles, 19 the last inside, 20 the
  // first outside and 0xFFFF the largest that a WORD holds.
  for (WORD handle : {WORD{5}, WORD{19}, WORD{20}, WORD{0xFFFF}}) {
    char c = 0;
    for (REGS out : {close_handle(handle), read_handle(handle, &c, 1), write_handle(handle, "x"),
                     seek_handle(handle, 0, 0)}) {
      EXPECT_EQ(out.cflag, 1) << handle;
      EXPECT_EQ(out.ax, pc::Dos::kInvalidHandle) << handle;
    }
  }
}

// ---- the standard handles ----

// Puts `fd` in place of the process's standard stream `stream` (or closes the
// stream when `fd` is -1) until restored.
class StreamSwap {
 public:
  // The old stream is duplicated in the initialiser, before the body replaces it. Flushing first
  // sends text still held in stdio's buffers to the stream it was written for. If the stream was
  // closed already, dup gives -1, which restore takes to mean that it should be closed again.
  StreamSwap(int stream, int fd) : stream_(stream), saved_(::dup(stream)) {
    std::fflush(nullptr);
    if (fd >= 0) {
      ::dup2(fd, stream);
    } else {
      ::close(stream);
    }
  }
  ~StreamSwap() { restore(); }
  // A copy would restore the stream a second time and close saved_ twice, by when that number may
  // belong to another file.
  StreamSwap(const StreamSwap&) = delete;
  StreamSwap& operator=(const StreamSwap&) = delete;

  void restore() {
    if (restored_) return;
    restored_ = true;
    std::fflush(nullptr);
    if (saved_ >= 0) {
      ::dup2(saved_, stream_);
      ::close(saved_);
    } else {
      ::close(stream_);
    }
  }

 private:
  int stream_;
  int saved_;
  bool restored_ = false;
};

// In the tests that swap a stream, the machine is declared after the swap, so it is destroyed
// before the stream is restored. Their results are stored in variables and checked after the
// block, because a failed check prints to the standard output, which may be the swapped one.
class StandardHandlesTest : public ::testing::Test {
 protected:
  // A host file for a stream to go to, with `content` and its position at `position`.
  int host_stream_file(const char* name, const std::string& content, off_t position, int flags) {
    write_host_file(dir_ / name, content);
    // The caller has to close this descriptor. Duplicates of it share its position, so the lseek
    // below also sets where the swapped stream stands.
    int fd = ::open((dir_ / name).c_str(), flags | O_CLOEXEC);
    ::lseek(fd, position, SEEK_SET);
    return fd;
  }

  test_support::TempFolder dir_;
};

TEST_F(StandardHandlesTest, Handle0ReadsStandardInputAsFarAsOneReadGoes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "typed line\r\n", 12), 12);
  std::string first, second;
  REGS seek{};
  {
    StreamSwap input(0, ends[0]);
    pc::Machine machine(dir_);
    ::alarm(10);  // reading until the count is full would wait here for ever
    // Asks for 200 bytes while the pipe holds 12 and its writing end is still open: the call must
    // return with those 12.
    first = read_text(0);
    ::close(ends[1]);
    // The last writing end is closed now, so the empty pipe reports its end and AX is 0, not an
    // error.
    second = read_text(0);
    ::alarm(0);
    seek = seek_handle(0, 1, 5);
  }
  ::close(ends[0]);
  EXPECT_EQ(first, "typed line\r\n");
  EXPECT_EQ(second, "") << "the end of the input";
  EXPECT_EQ(seek.cflag, 0) << "a pipe has no position: it stays at 0";
  EXPECT_EQ(seek.ax, 0);
  EXPECT_EQ(seek.dx, 0);
}

TEST_F(StandardHandlesTest, Handles1And2WriteToStandardOutputAndError) {
  int output = host_stream_file("out.txt", "", 0, O_WRONLY);
  int error = host_stream_file("err.txt", "", 0, O_WRONLY);
  REGS wrote_output{}, wrote_error{};
  std::string read_back;
  {
    StreamSwap out_swap(1, output);
    StreamSwap err_swap(2, error);
    pc::Machine machine(dir_);
    wrote_output = write_handle(1, "to output");
    wrote_error = write_handle(2, "to error");
    read_back = read_text(1);
  }
  ::close(output);
  ::close(error);
  EXPECT_EQ(wrote_output.cflag, 0);
  EXPECT_EQ(wrote_output.ax, 9);
  EXPECT_EQ(wrote_error.cflag, 0);
  EXPECT_EQ(wrote_error.ax, 8);
  EXPECT_EQ(read_back, "error 5") << "output open only for writing";
  EXPECT_EQ(host_file(dir_ / "out.txt"), "to output");
  EXPECT_EQ(host_file(dir_ / "err.txt"), "to error");
}

TEST_F(StandardHandlesTest, Handles3And4TakeEveryByteAndGiveNone) {
  pc::Machine machine(dir_);
  // In DOS these are the auxiliary device and the printer. Neither has a position, so the seek to
  // 100 succeeds and answers 0.
  for (WORD handle : {WORD{3}, WORD{4}}) {
    REGS out = write_handle(handle, "printer");
    EXPECT_EQ(out.cflag, 0) << handle;
    EXPECT_EQ(out.ax, 7) << handle;
    EXPECT_EQ(read_text(handle), "") << handle;
    out = seek_handle(handle, 0, 100);
    EXPECT_EQ(out.cflag, 0) << handle;
    EXPECT_EQ(out.ax, 0) << handle;
  }
}

TEST_F(StandardHandlesTest, ClosingStandardOutputFreesTheHandleAndLeavesTheStream) {
  int output = host_stream_file("out.txt", "", 0, O_WRONLY);
  REGS closed{}, closed_again{}, wrote_closed{}, reopened{};
  ssize_t host_wrote = 0;
  {
    StreamSwap out_swap(1, output);
    pc::Machine machine(dir_);
    // From here on DOS handle 1 and the host's descriptor 1 are different things. The DOS handle
    // is closed and later given to FILE.DAT, while the direct ::write calls must still reach
    // out.txt, with nothing from the DOS writes among their 10 bytes.
    closed = close_handle(1);
    closed_again = close_handle(1);
    wrote_closed = write_handle(1, "lost");
    host_wrote += ::write(1, "host ", 5);
    write_host_file(dir_ / "FILE.DAT", "");
    reopened = open_name("FILE.DAT", 2);
    write_handle(1, "to the file");
    host_wrote += ::write(1, "still", 5);
  }
  ::close(output);
  EXPECT_EQ(host_wrote, 10);
  EXPECT_EQ(closed.cflag, 0);
  EXPECT_EQ(closed_again.cflag, 1);
  EXPECT_EQ(closed_again.ax, pc::Dos::kInvalidHandle);
  EXPECT_EQ(wrote_closed.cflag, 1);
  EXPECT_EQ(wrote_closed.ax, pc::Dos::kInvalidHandle);
  EXPECT_EQ(reopened.cflag, 0);
  EXPECT_EQ(reopened.ax, 1) << "the lowest free handle";
  EXPECT_EQ(host_file(dir_ / "out.txt"), "host still");
  EXPECT_EQ(host_file(dir_ / "FILE.DAT"), "to the file");
}

TEST_F(StandardHandlesTest, AZeroByteWriteLeavesTheFileStandardOutputGoesTo) {
  // The position is 4, so cutting the file there, as a write of 0 bytes does to a file on the
  // drive, would leave "keep".
  int output = host_stream_file("out.txt", "keep this", 4, O_WRONLY);
  REGS out{};
  {
    StreamSwap out_swap(1, output);
    pc::Machine machine(dir_);
    out = write_handle(1, "");
  }
  ::close(output);
  EXPECT_EQ(out.cflag, 0);
  EXPECT_EQ(out.ax, 0);
  EXPECT_EQ(host_file(dir_ / "out.txt"), "keep this");
}

TEST_F(StandardHandlesTest, AStreamTheProcessLacksGivesNothingAndNoFileTakesItsPlace) {
  std::string input;
  REGS created{};
  bool stream_stayed_closed = false;
  {
    StreamSwap input_swap(0, -1);
    pc::Machine machine(dir_);
    input = read_text(0);
    created = create_name("NEW.DAT");
    // Tested before the swap ends, since restoring would open the stream again. The host gives a
    // new file the lowest free descriptor, which is 0 here, so without a measure against it
    // NEW.DAT would have become the standard input.
    stream_stayed_closed = ::fcntl(0, F_GETFD) == -1;
  }
  EXPECT_EQ(input, "");
  EXPECT_EQ(created.cflag, 0);
  EXPECT_EQ(created.ax, pc::Dos::kFirstFileHandle);
  EXPECT_TRUE(stream_stayed_closed) << "a DOS file took the host's standard input";
}

}  // namespace
