// Writing beside a file and renaming into place: the destination holds its
// old contents or the complete new ones, and no temporary file outlives the
// writer, a failed write or an exit().
#include "host/export/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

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

// With AT_FDCWD for both folders, renameat means the same as rename. Only the source is noted,
// which is enough to tell which file was moved and when.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_noting_calls) g_calls.push_back(std::string("rename ") + from);
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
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
  AtomicFileTest() : dir_(test_support::make_temp_dir()) {}
  ~AtomicFileTest() override {
    // The overload taking an error code does not throw on a file system error, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path path(const std::string& name) const { return dir_ / name; }
  // Lists names in the top folder only, without descending. Being a set, it does not depend on the
  // order of the directory listing, and a leftover temporary file shows up as an extra name.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CommitReplacesTheDestinationWhole) {
  write_file(path("a.txt"), "old");
  std::string error;
  std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(path("a.txt"), error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->write("new ", 4, error)) << error;
  ASSERT_TRUE(file->write("bytes", 5, error)) << error;
  // Until the commit the destination is as it was; the bytes are beside it.
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  // The temporary file has to share the destination's folder, because a rename cannot cross file
  // systems.
  EXPECT_EQ(fs::path(file->temporary_path()).parent_path(), dir_);
  // Read through the path while the file is still open: both writes must have reached it before
  // the commit, not sit in a buffer of the program.
  EXPECT_EQ(test_support::read_file(file->temporary_path()), "new bytes");
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new bytes");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
  // Destroying a committed file must not clean up what is now the destination.
  file.reset();
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new bytes");
}

TEST_F(AtomicFileTest, AFileNeverCommittedLeavesTheDestinationAndNothingElse) {
  write_file(path("a.txt"), "old");
  std::string error;
  {
    std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(path("a.txt"), error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->write("new", 3, error));
    // The two are a.txt and the temporary file, which shows there was something for the destructor
    // to remove.
    EXPECT_EQ(files().size(), 2u);
  }
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});

  std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(path("b.txt"), error);
  ASSERT_TRUE(file) << error;
  file->abandon();
  // After abandon() a commit must report failure and b.txt must not appear, not even empty.
  EXPECT_FALSE(file->commit(error));
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
}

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

TEST_F(AtomicFileTest, AReplacingFileReachesTheDiskBeforeItIsRenamedIntoPlace) {
  write_file(path("a.txt"), "old");
  std::string error;
  std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(path("a.txt"), error);
  ASSERT_TRUE(file) << error;
  const std::string temporary = file->temporary_path();
  // The noted fsync path comes from /proc with links resolved, while rename is noted as it was
  // called, so both spellings are needed. They are taken now because the temporary name is gone
  // after the commit.
  const std::string on_disk = fs::canonical(temporary).string();
  ASSERT_TRUE(file->write("new", 3, error)) << error;
  g_calls.clear();
  g_noting_calls = true;
  const bool committed = file->commit(error);
  // Switched off before the assertion, so that a failed commit does not leave the recording on for
  // later tests.
  g_noting_calls = false;
  ASSERT_TRUE(committed) << error;
  // Renaming first could leave the destination's name on incomplete data after a crash. The
  // comparison is exact, so a further fsync or rename during the commit, such as an fsync of the
  // folder, would fail here too.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fsync " + on_disk, "rename " + temporary}));
  EXPECT_EQ(test_support::read_file(path("a.txt")), "new");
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
        g_open_at_exit = host::AtomicFile::create(destination, error).release();
        g_open_at_exit->write("new", 3, error);
        std::fprintf(stderr, "%zu files\n", files().size());
        std::exit(3);
      },
      testing::ExitedWithCode(3), "2 files");
  // The child counted two files just before exiting, so finding one here means the cleanup ran
  // during exit(), not that the temporary file was never made.
  EXPECT_EQ(test_support::read_file(path("a.txt")), "old");
  EXPECT_EQ(files(), std::set<std::string>{"a.txt"});
}

}  // namespace
