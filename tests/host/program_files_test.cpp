// The program's files are found from its executable: an installed tree's
// share/ and libexec/ folders where they exist, else the program's own folder.
#include "host/run/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

class ProgramFilesTest : public testing::Test {
 protected:
  ProgramFilesTest() : root_(fs::canonical(test_support::make_temp_dir())) {
    fs::create_directories(root_ / "bin");
    std::ofstream(root_ / "bin" / "morlevan") << "program";
  }
  ~ProgramFilesTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void make_file(const fs::path& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "file";
  }
  fs::path exe() const { return root_ / "bin" / "morlevan"; }

  const host::InstallLayout layout_{"../share", "../libexec"};
  fs::path root_;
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
    fs::remove_all(root_ / "share");
    fs::remove_all(root_ / "libexec");
    if (c.data_folder) fs::create_directories(root_ / "share" / "morlevan");
    if (c.module_file) make_file("libexec/morlevan/morlevan-window.so");
    const host::ProgramFiles files = host::find_program_files(exe(), layout_);
    EXPECT_EQ(files.program_folder, root_ / "bin") << c.what;
    EXPECT_EQ(files.data_folder, root_ / c.data) << c.what;
    EXPECT_EQ(files.window_module, root_ / c.module) << c.what;
  }
}

TEST_F(ProgramFilesTest, AFileWhereAFolderBelongsIsNotTheDataFolder) {
  make_file("share/morlevan");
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
  const host::ProgramFiles files = host::find_program_files(exe());
  EXPECT_EQ(files.data_folder, root_ / "share" / "morlevan");
  EXPECT_EQ(files.window_module, root_ / "libexec" / "morlevan" / "morlevan-window.so");
}

TEST_F(ProgramFilesTest, TheRunningProgramIsFoundThroughItsOwnExecutable) {
  std::string error;
  const std::optional<host::ProgramFiles> files = host::program_files(error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->program_folder, fs::canonical("/proc/self/exe").parent_path());
  // This test runs from the build folder, which holds no share/morlevan/.
  EXPECT_EQ(files->data_folder, files->program_folder);
}

}  // namespace
