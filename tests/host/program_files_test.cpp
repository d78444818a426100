// The program's files are found from its executable: an installed tree's
// share/ and libexec/ folders where they exist, else the program's own folder.
#include "host/run/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary tree that holds only bin/morlevan, since googletest builds a
// new fixture object for every test. A test then adds or removes entries under share/, libexec/
// and bin/ and hands exe() to the search, so the answers follow from what stands in the tree.
class ProgramFilesTest : public testing::Test {
 protected:
  ProgramFilesTest() {
    fs::create_directories(root_ / "bin");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // search looks for it.
    std::ofstream(root_ / "bin" / "morlevan") << "program";
  }
  // The parents are made first because an ofstream creates no folders and fails without throwing:
  // the test would go on without its file.
  void make_file(const fs::path& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "file";
  }
  fs::path exe() const { return root_ / "bin" / "morlevan"; }

  // Both paths start at the program's folder: from bin/, "../share" leads to share/ beside it.
  // Fixed values keep these tests independent of the layout the build was configured with.
  const host::InstallLayout layout_{"../share", "../libexec"};
  test_support::TempFolder root_;  // its whole path, no link in it
};

struct TreeCase {
  const char* what;
  bool data_folder;    // share/morlevan/ exists
  bool module_file;    // libexec/morlevan/morlevan-window.so exists
  const char* data;    // the data folder found, relative to the tree
  const char* module;  // the module found, relative to the tree
};

TEST_F(ProgramFilesTest, TheInstalledFoldersWhereTheyExistElseTheProgramsOwn) {
  const TreeCase cases[] = {
      {"a build tree", false, false, "bin", "bin/morlevan-window.so"},
      {"an installed tree", true, true, "share/morlevan", "libexec/morlevan/morlevan-window.so"},
      {"the data installed only", true, false, "share/morlevan", "bin/morlevan-window.so"},
      {"the module installed only", false, true, "bin", "libexec/morlevan/morlevan-window.so"},
  };
  for (const TreeCase& c : cases) {
    // The rows share one tree, so the previous row's folders must go first: the module left by "an
    // installed tree" would otherwise be found in "the data installed only". On the first row
    // there is nothing to remove, which is no error for remove_all.
    fs::remove_all(root_ / "share");
    fs::remove_all(root_ / "libexec");
    if (c.data_folder) fs::create_directories(root_ / "share" / "morlevan");
    if (c.module_file) make_file("libexec/morlevan/morlevan-window.so");
    const host::ProgramFiles files = host::find_program_files(exe(), layout_);
    EXPECT_EQ(files.program_folder, root_ / "bin") << c.what;
    // Comparing fs::path values compares their elements, not the places they lead to, so a result
    // still holding "bin/../share" would fail here.
    EXPECT_EQ(files.data_folder, root_ / c.data) << c.what;
    // No row makes bin/morlevan-window.so, so the fallback path is returned even though no file
    // stands there.
    EXPECT_EQ(files.window_module, root_ / c.module) << c.what;
  }
}

TEST_F(ProgramFilesTest, AFileWhereAFolderBelongsIsNotTheDataFolder) {
  make_file("share/morlevan");
  // The module's case is the reverse: a folder bears the file's name, so a search that asked only
  // whether the path exists would wrongly take it.
  fs::create_directories(root_ / "libexec" / "morlevan" / "morlevan-window.so");
  const host::ProgramFiles files = host::find_program_files(exe(), layout_);
  EXPECT_EQ(files.data_folder, root_ / "bin");
  EXPECT_EQ(files.window_module, root_ / "bin" / "morlevan-window.so");
}

TEST_F(ProgramFilesTest, TheBuildsLayoutLeadsFromItsBinaryFolderToItsDataAndModules) {
  // The layout of this build, as GNUInstallDirs under one prefix lays it out.
  const host::InstallLayout built = host::installed_layout();
  EXPECT_EQ(built.bin_to_data, fs::path("../share"));
  EXPECT_EQ(built.bin_to_libexec, fs::path("../libexec"));
  fs::create_directories(root_ / "share" / "morlevan");
  make_file("libexec/morlevan/morlevan-window.so");
  // No layout is passed, so the search has to use the build's own, which the two checks above tie
  // to the tree made here.
  const host::ProgramFiles files = host::find_program_files(exe());
  EXPECT_EQ(files.data_folder, root_ / "share" / "morlevan");
  EXPECT_EQ(files.window_module, root_ / "libexec" / "morlevan" / "morlevan-window.so");
}

TEST_F(ProgramFilesTest, TheRunningProgramIsFoundThroughItsOwnExecutable) {
  std::string error;
  const std::optional<host::ProgramFiles> files = host::program_files(error);
  ASSERT_TRUE(files) << error;
  // /proc/self/exe is Linux's link to the running executable. canonical() resolves it, so the
  // folder found must be free of links too. The fixture's tree plays no part.
  EXPECT_EQ(files->program_folder, fs::canonical("/proc/self/exe").parent_path());
  // This test runs from the build folder, which holds no share/morlevan/.
  EXPECT_EQ(files->data_folder, files->program_folder);
}

struct StandsCase {
  const char* what;
  const char* place;  // relative to a fresh folder
  // A plain function pointer suffices because the lambdas capture nothing; whatever they need they
  // derive from place, such as its parent folder.
  void (*make)(const fs::path& place);
  const char* as_folder;  // what a folder's search says of it
  const char* as_file;    // what a file's search says of it
};

TEST_F(ProgramFilesTest, WhatStandsWhereAFolderOrAFileIsWanted) {
  const StandsCase cases[] = {
      {"nothing", "x", [](const fs::path&) {}, "missing", "missing"},
      {"a folder", "x", [](const fs::path& p) { fs::create_directory(p); }, "",
       "a folder, not a file"},
      {"a file", "x", [](const fs::path& p) { std::ofstream(p) << "x"; }, "a file, not a folder",
       ""},
      {"a link to nothing", "x", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       "a link to nothing", "a link to nothing"},
      {"a link to a folder", "x",
       [](const fs::path& p) { fs::create_directory_symlink(p.parent_path(), p); }, "",
       "a folder, not a file"},
      {"a device", "x", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       "neither a file nor a folder", "neither a file nor a folder"},
      {"below a file", "file/x", [](const fs::path& p) { std::ofstream(p.parent_path()) << "x"; },
       "missing", "missing"},
  };
  for (const StandsCase& c : cases) {
    const fs::path area = root_ / "area";
    // Nearly all cases use the name "x", so each starts in an emptied area. remove_all deletes
    // links themselves and not their targets, so /dev/null is left alone.
    fs::remove_all(area);
    fs::create_directory(area);
    const fs::path place = area / c.place;
    c.make(place);
    // Links are followed, so one to a folder counts as a folder, yet a dangling link is told apart
    // from a place where nothing stands.
    EXPECT_EQ(host::what_stands_at(place, host::Wanted::kFolder), c.as_folder) << c.what;
    EXPECT_EQ(host::what_stands_at(place, host::Wanted::kFile), c.as_file) << c.what;
  }
}

TEST_F(ProgramFilesTest, AMissingDataFolderIsNamedWithWhatStandsInItsPlace) {
  EXPECT_EQ(host::data_folder_fallback(host::find_program_files(exe(), layout_)),
            "the program's folder, as the data folder " + (root_ / "share/morlevan").string() +
                " is missing");
  make_file("share/morlevan");
  EXPECT_EQ(host::data_folder_fallback(host::find_program_files(exe(), layout_)),
            "the program's folder, as the data folder " + (root_ / "share/morlevan").string() +
                " is a file, not a folder");
  // The file has to go first, as create_directories does not replace a file with a folder.
  fs::remove(root_ / "share/morlevan");
  fs::create_directories(root_ / "share/morlevan");
  EXPECT_EQ(host::data_folder_fallback(host::find_program_files(exe(), layout_)), "");
}

TEST_F(ProgramFilesTest, AMissingWindowModuleIsNamedInBothPlacesWithWhatStandsThere) {
  const fs::path installed = root_ / "libexec/morlevan/morlevan-window.so";
  const fs::path beside = root_ / "bin/morlevan-window.so";
  // Every call searches anew, so each check sees the tree as the steps before it left it.
  auto search = [&] {
    return host::window_module_search(host::find_program_files(exe(), layout_));
  };
  EXPECT_EQ(search(), installed.string() + " is missing, and " + beside.string() + " is missing");
  fs::create_directories(installed);
  EXPECT_EQ(search(), installed.string() + " is a folder, not a file, and " + beside.string() +
                          " is missing");
  // The folder still blocks the installed place, so this shows that a file beside the program is
  // enough.
  make_file("bin/morlevan-window.so");
  EXPECT_EQ(search(), "");
  fs::remove(beside);
  // fs::remove takes a folder only when it is empty, as this one is. It must be gone before a file
  // can be written under the same name, and with the copy in bin/ removed as well, only the
  // installed module can satisfy the last search.
  fs::remove(installed);
  make_file("libexec/morlevan/morlevan-window.so");
  EXPECT_EQ(search(), "");
}

}  // namespace
