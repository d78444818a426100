// Writing beside a file and renaming into place: the destination holds its
// old contents or the complete new ones, and no temporary file outlives the
// writer, a failed write or an exit().
#include "host/core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

// The file system calls of a commit, as the disk sees them: this program's
// own fsync and rename take the place of the C library's, note what they are
// asked while `g_noting_calls` is set, and then make the system call.
std::vector<std::string> g_calls;
// Set only around the commit under test, so that calls made by other code in this program stay out
// of the list.
bool g_noting_calls = false;

// Linux keeps a link to each open file here, with symbolic links in its path already resolved. A
// failed lookup gives an empty string instead of an exception, since fsync below has C callers.
std::string path_of_descriptor(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// Makes the system call directly, because calling fsync by name would come back here. syscall()
// returns -1 and sets errno on failure, just as the C library's function does, so callers see the
// same errors.
extern "C" int fsync(int fd) {
  if (g_noting_calls) g_calls.push_back("fsync " + path_of_descriptor(fd));
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  if (g_noting_calls) g_calls.push_back(std::string("rename ") + from);
  return static_cast<int>(syscall(SYS_renameat, from_folder, from, to_folder, to));
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to,
                      int flags) noexcept {
  if (g_noting_calls) g_calls.push_back(std::string("link ") + to);
  return static_cast<int>(syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

namespace {

namespace fs = std::filesystem;

// Sets up starting contents with a plain, non-atomic write. The stream closes on return, so the
// bytes are in the file before the test goes on.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class AtomicFileTest : public testing::Test {
 protected:
  fs::path path(const std::string& name) const { return dir_ / name; }
  // Lists names in the top folder only, without descending. Being a set, it does not depend on the
  // order of the directory listing, and a leftover temporary file shows up as an extra name.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  test_support::TempFolder dir_;
};

// Both ways of holding the bytes: the unnamed file (where the test's folder offers one)
// and the named one.
class AtomicFileWays : public AtomicFileTest,
                       public testing::WithParamInterface<host::AtomicFile::Temporary> {
 protected:
  std::unique_ptr<host::AtomicFile> create(const std::string& name, std::string& error) {
    return host::AtomicFile::create(path(name), error, GetParam());
  }
  // The files in the folder while one is being written: the unnamed one is not among them.
  std::size_t files_while_writing(const host::AtomicFile& file, std::size_t others) const {
    return others + (file.unnamed() ? 0 : 1);
  }
};

TEST_P(AtomicFileWays, CommitReplacesTheDestinationWhole) {
  write_file(path("a.txt"), "old");
  std::string error;
  std::unique_ptr<host::AtomicFile> file = create("a.txt", error);
  ASSERT_TRUE(file) << error;
  if (GetParam() == host::AtomicFile::Temporary::kNamed) {
    EXPECT_FALSE(file->unnamed());
  }
  ASSERT_TRUE(file->write("new ", 4, error)) << error;
  ASSERT_TRUE(file->write("bytes", 5, error)) << error;
  // Until the commit the destination is as it was; the bytes are beside it.
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  if (!file->unnamed()) {
    EXPECT_EQ(fs::path(file->temporary_path()).parent_path(), dir_);
  }
  EXPECT_EQ(test_support::read_file(file->temporary_path()), "new bytes");
  EXPECT_EQ(files().size(), files_while_writing(*file, 1));
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new bytes");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
  file.reset();
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new bytes");
}

TEST_P(AtomicFileWays, AFileNeverCommittedLeavesTheDestinationAndNothingElse) {
  write_file(path("a.txt"), "old");
  std::string error;
  {
    std::unique_ptr<host::AtomicFile> file = create("a.txt", error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->write("new", 3, error));
    EXPECT_EQ(files().size(), files_while_writing(*file, 1));
  }
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});

  std::unique_ptr<host::AtomicFile> file = create("b.txt", error);
  ASSERT_TRUE(file) << error;
  file->abandon();
  EXPECT_FALSE(file->commit(error));
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
}

TEST_P(AtomicFileWays, AReplacingFileReachesTheDiskBeforeItIsRenamedIntoPlace) {
  write_file(path("a.txt"), "old");
  std::string error;
  std::unique_ptr<host::AtomicFile> file = create("a.txt", error);
  ASSERT_TRUE(file) << error;
  // What the disk calls the file: for the unnamed one, what its descriptor shows.
  const std::string on_disk = file->unnamed() ? fs::read_symlink(file->temporary_path()).string()
                                              : fs::canonical(file->temporary_path()).string();
  ASSERT_TRUE(file->write("new", 3, error)) << error;
  g_calls.clear();
  g_noting_calls = true;
  const bool committed = file->commit(error);
  g_noting_calls = false;
  ASSERT_TRUE(committed) << error;
  // The unnamed file gets its temporary name, the same a named one has, after the fsync.
  const std::string temporary = host::AtomicFile::temporary_name("a.txt", 0);
  std::vector<std::string> expected = {"fsync " + on_disk};
  if (file->unnamed()) expected.push_back("link " + temporary);
  expected.push_back("rename " + temporary);
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new");
}

TEST_P(AtomicFileWays, AFolderRemovedBeforeTheCommitIsSaidSo) {
  fs::create_directory(path("out"));
  std::string error;
  std::unique_ptr<host::AtomicFile> file = create("out/a.txt", error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->write("new", 3, error)) << error;
  fs::remove_all(path("out"));
  EXPECT_FALSE(file->commit(error));
  EXPECT_EQ(error, "cannot save " + path("out/a.txt").string() + ": its folder was removed");
  EXPECT_TRUE(files().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, AtomicFileWays,
                         testing::Values(host::AtomicFile::Temporary::kUnnamedWhereOffered,
                                         host::AtomicFile::Temporary::kNamed),
                         [](const testing::TestParamInfo<host::AtomicFile::Temporary>& way) {
                           return way.param == host::AtomicFile::Temporary::kNamed ? "Named"
                                                                                   : "Unnamed";
                         });

TEST_F(AtomicFileTest, ANewFileHasTheUsualPermissionsAReplacedOneKeepsItsOwn) {
  std::string error;
  // The mask belongs to the whole process, so it is fixed here to make the result independent of
  // the environment and put back before the checks. A mask of 022 turns 0666 into the expected
  // 0644.
  mode_t mask = umask(022);
  ASSERT_TRUE(host::write_file_atomically(path("new.txt"), "x", 1, error)) << error;
  umask(mask);
  EXPECT_EQ(fs::status(path("new.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  write_file(path("mine.txt"), "old");
  // 0600 differs from the 0644 a new file would get under the usual mask, so kept permissions can
  // be told from fresh ones.
  fs::permissions(path("mine.txt"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(host::write_file_atomically(path("mine.txt"), "new", 3, error)) << error;
  EXPECT_EQ(test_support::read_file(path("mine.txt")), "new");
  EXPECT_EQ(fs::status(path("mine.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetGetsTheContents) {
  fs::create_directory(path("real"));
  write_file(path("real") / "target.txt", "old");
  // The link's target is relative and resolves against the folder of the link, not the working
  // directory. Code that follows the link must do the same to find real/target.txt.
  fs::create_symlink(fs::path("real") / "target.txt", path("link.txt"));
  std::string error;
  ASSERT_TRUE(host::write_file_atomically(path("link.txt"), "new", 3, error)) << error;
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(test_support::read_file(path("real") / "target.txt"), "new");
  EXPECT_EQ(files(), (std::set<std::string>{"link.txt", "real"}));
  EXPECT_EQ(fs::directory_iterator(path("real"))->path().filename(), "target.txt");
}

TEST_F(AtomicFileTest, ADanglingLinkIsRefusedAndStaysALink) {
  fs::create_symlink("nowhere.txt", path("link.txt"));
  std::string error;
  EXPECT_FALSE(host::write_file_atomically(path("link.txt"), "new", 3, error));
  EXPECT_EQ(error, path("link.txt").string() +
                       " is a symbolic link to a file that does not exist, so it is not written");
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(files(), std::set<std::string>{"link.txt"});
}

TEST_F(AtomicFileTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
  fs::create_directory(path("folder"));
  for (const std::string& target : {path("folder").string(), std::string("/dev/null")}) {
    std::string error;
    EXPECT_FALSE(host::AtomicFile::create(target, error)) << target;
    EXPECT_EQ(error, target + " is not a regular file, so it is not replaced");
  }
  EXPECT_TRUE(fs::is_empty(path("folder")));
  EXPECT_EQ(files(), std::set<std::string>{"folder"});
  std::string error;
  // The trailing slash leaves the path with an empty file name, which is refused with a message
  // other than that for an existing folder.
  EXPECT_FALSE(host::AtomicFile::create(path("folder/"), error));
  EXPECT_NE(error.find("is not a file name"), std::string::npos) << error;
}

TEST_F(AtomicFileTest, AReadOnlyFileIsNotReplacedUnlessTheUserMayWriteIt) {
  write_file(path("ro.txt"), "old");
  // A rename needs write permission on the folder, not on the file it replaces, so the system
  // alone would not stop this. The refusal has to come from a check of the file itself.
  fs::permissions(path("ro.txt"), fs::perms::owner_read);
  std::string error;
  bool written = host::write_file_atomically(path("ro.txt"), "new", 3, error);
  // Root may write any file, as it may open it for writing.
  if (geteuid() == 0) {
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(test_support::read_file(path("ro.txt")), "new");
  } else {
    EXPECT_FALSE(written);
    EXPECT_EQ(error, path("ro.txt").string() + " is read-only, so it is not replaced");
    EXPECT_EQ(test_support::read_file(path("ro.txt")), "old");
  }
  EXPECT_EQ(files(), std::set<std::string>{"ro.txt"});
}

TEST_F(AtomicFileTest, AFolderThatDoesNotExistIsNamedInTheError) {
  std::string error;
  EXPECT_FALSE(host::write_file_atomically(path("missing/a.txt"), "x", 1, error));
  // Only the part naming the destination and the system's reason is matched; the wording around it
  // is free to change.
  EXPECT_NE(error.find("beside " + path("missing/a.txt").string() + ": No such file"),
            std::string::npos)
      << error;
}

using AtomicFileDeathTest = AtomicFileTest;

// Left open when the death test's child exits; reachable, so not a leak.
host::AtomicFile* g_open_at_exit = nullptr;

// In a child process: files of at most 1000 bytes, and a failed write
// instead of SIGXFSZ; a write of 5000 bytes, reported.
void report_write_over_the_limit(const std::string& destination) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  // 5000 bytes against a limit of 1000: the system may accept the first 1000 and refuse only the
  // rest, so a short write must not count as success.
  std::string bytes(5000, 'x'), error;
  bool written = host::write_file_atomically(destination, bytes.data(), bytes.size(), error);
  std::fprintf(stderr, "%s %s\n", written ? "written" : "failed", error.c_str());
  std::exit(0);
}

TEST_F(AtomicFileDeathTest, AFailedWriteNamesTheFileAndTheReason) {
  write_file(path("a.txt"), "old");
  const std::string destination = path("a.txt").string();
  // The limit and the ignored signal cannot be undone easily, so they are confined to the child.
  // The folder is shared through the disk, which lets the parent check below what the child left.
  EXPECT_EXIT(report_write_over_the_limit(destination), testing::ExitedWithCode(0),
              "failed cannot write " + destination + ": File too large");
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
}

TEST_F(AtomicFileDeathTest, ATemporaryFileStillOpenAtExitIsRemoved) {
  write_file(path("a.txt"), "old");
  const std::string destination = path("a.txt").string();
  // exit() destroys no object on the stack: the file is never abandoned.
  EXPECT_EXIT(
      {
        std::string error;
        g_open_at_exit =
            host::AtomicFile::create(destination, error, host::AtomicFile::Temporary::kNamed)
                .release();
        g_open_at_exit->write("new", 3, error);
        std::fprintf(stderr, "%zu files\n", files().size());
        std::exit(3);
      },
      testing::ExitedWithCode(3), "2 files");
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
}

// The first 8 hexadecimal digits of this boot's id, as the system tells it.
std::string short_boot_id() {
  std::string text = test_support::read_file("/proc/sys/kernel/random/boot_id"), digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  return digits.substr(0, 8);
}

// A process id that no process has now: a child's, once it has ended.
pid_t pid_of_a_process_gone() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// In a child process, as a run killed mid-write: the file is written, never committed.
pid_t killed_while_writing(const std::string& destination, host::AtomicFile::Temporary way) {
  pid_t child = fork();
  if (child == 0) {
    std::string error;
    std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(destination, error, way);
    if (file) file->write("half", 4, error);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return child;
}

// In a child process, as a later run: a write into the folder.
void write_in_another_process(const std::string& destination) {
  pid_t child = fork();
  if (child == 0) {
    std::string error;
    _exit(host::write_file_atomically(destination, "later", 5, error) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(AtomicFileTest, ARunKilledWhileWritingAnUnnamedFileLeavesNothingNamed) {
  write_file(path("a.txt"), "old");
  std::string error;
  const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "the test's folder offers no unnamed files";
  close(probe);
  std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(path("b.txt"), error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->unnamed()) << "the folder offers unnamed files: one is used";
  file.reset();
  killed_while_writing(path("a.txt"), host::AtomicFile::Temporary::kUnnamedWhereOffered);
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
}

TEST_F(AtomicFileTest, ANamedFileOfARunKilledIsRemovedByTheNextWriteIntoItsFolder) {
  write_file(path("a.txt"), "old");
  const pid_t killed = killed_while_writing(path("a.txt"), host::AtomicFile::Temporary::kNamed);
  const std::string left = "a.txt." + std::to_string(killed) + "-" + short_boot_id() + ".tmp";
  EXPECT_EQ(files(), (std::set<std::string>{"a.txt", left}));
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  write_in_another_process(path("b.txt"));
  EXPECT_EQ(files(), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
}

// Which names a write removes: those of processes gone, and nothing else.
TEST_F(AtomicFileTest, OnlyTheTemporaryFilesOfProcessesGoneAreRemoved) {
  const std::string boot = short_boot_id();
  ASSERT_EQ(boot.size(), 8u);
  const std::string other_boot = boot == "01234567" ? "76543210" : "01234567";
  const std::string gone = std::to_string(pid_of_a_process_gone());
  const std::string alive = std::to_string(getpid());
  struct NameCase {
    std::string name;
    bool removed;
  };
  const NameCase cases[] = {
      {"x.gif." + gone + "-" + boot + ".tmp", true},
      {"x.gif." + gone + "-" + boot + "-7.tmp", true},
      {"x.gif." + alive + "-" + other_boot + ".tmp", true},  // a process of an earlier boot
      {"x.gif." + alive + "-" + boot + ".tmp", false},       // this process, still writing
      {"x.gif.1-" + boot + ".tmp", false},                   // a process that runs
      {"x.gif." + gone + "-00000000.tmp", false},            // of a system without boot ids
      {"x.gif." + gone + ".tmp", false},
      {"x.gif." + gone + "-" + boot + ".txt", false},
      {"x.gif." + gone + "-ABCDEFGH.tmp", false},
      {"notes.tmp", false},
      {"." + gone + "-" + boot + ".tmp", false},
      {std::string(41, 'n') + "." + gone + "-" + boot + ".tmp", false},
  };
  for (const NameCase& c : cases) write_file(path(c.name), "keep?");
  fs::create_directory(path("folder." + gone + "-" + boot + ".tmp"));
  write_in_another_process(path("b.txt"));
  for (const NameCase& c : cases) EXPECT_EQ(fs::exists(path(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(path("folder." + gone + "-" + boot + ".tmp")));
}

// A folder deeper than the longest path the system takes in one call.
TEST_F(AtomicFileTest, AFolderDeeperThanAPathCanBeTakesItsFile) {
  test_support::DeepFolder deep(dir_);
  ASSERT_TRUE(deep.made()) << std::strerror(errno);
  std::string error;
  ASSERT_TRUE(host::write_file_atomically(deep.path() + "/a.txt", "deep", 4, error)) << error;
  EXPECT_EQ(deep.read("a.txt"), "deep");
}

}  // namespace
