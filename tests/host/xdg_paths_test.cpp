// Where the program keeps what it remembers: the XDG variables first, else
// the home folder; the folders above a file are made as needed, but never the
// home folder itself, nor any folder in a home folder that does not exist
// (a system user's HOME=/nonexistent, as root, once made /nonexistent/.local).
#include "host/core/xdg_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class XdgPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "home");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
  }
  test_support::TempFolder dir_;
};

TEST_F(XdgPaths, TheFilesLieUnderTheVariablesOrTheHomeFolder) {
  setenv("HOME", (dir_ / "home").c_str(), 1);
  std::string error;
  EXPECT_EQ(host::state_file_path("last-values", error),
            (dir_ / "home" / ".local/state/morlevan/last-values").string());
  EXPECT_EQ(host::config_file_path("window.conf", error),
            (dir_ / "home" / ".config/morlevan/window.conf").string());
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_EQ(host::state_file_path("last-values", error),
            (dir_ / "state" / "morlevan/last-values").string());
  EXPECT_EQ(host::config_file_path("window.conf", error),
            (dir_ / "home" / ".config/morlevan/window.conf").string());
}

TEST_F(XdgPaths, AMissingHomeFolderGivesNoPathAndSaysWhy) {
  const fs::path missing = dir_ / "nonexistent";
  setenv("HOME", missing.c_str(), 1);
  const std::string why =
      "the home folder " + missing.string() + " does not exist, and is not made";
  for (const auto& path_of : {host::state_file_path, host::config_file_path}) {
    std::string error;
    EXPECT_EQ(path_of("file", error), std::nullopt);
    EXPECT_EQ(error, why);
  }
  // A variable that names a folder still counts, and that folder is made.
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  std::string error;
  std::optional<std::string> path = host::state_file_path("last-values", error);
  ASSERT_TRUE(path.has_value()) << error;
  EXPECT_TRUE(host::make_parent_folders(*path, error)) << error;
  EXPECT_TRUE(fs::is_directory(dir_ / "state" / "morlevan"));
  EXPECT_FALSE(fs::exists(missing));
}

// Made as the file is written at the end of a run: the home folder may have
// gone since the start, or a variable may name a folder inside a missing home.
TEST_F(XdgPaths, FoldersAreMadeBelowAnExistingHomeOnly) {
  struct Case {
    const char* home;    // under the test's folder
    const char* folder;  // the file's folder, under the test's folder
    bool made;
  };
  const Case cases[] = {
      {"home", "home/.local/state/morlevan", true},
      {"home", "elsewhere/state/morlevan", true},
      {"nonexistent", "nonexistent/.local/state/morlevan", false},
      {"nonexistent", "nonexistent", false},
      {"nonexistent", "nonexistent/../elsewhere/morlevan", true},
      {"nonexistent", "nonexistent-too/morlevan", true},
  };
  for (const Case& c : cases) {
    setenv("HOME", (dir_ / c.home).c_str(), 1);
    const fs::path file = dir_ / c.folder / "last-values";
    // The folder where it is, once `..` has climbed the names given.
    const fs::path folder = (dir_ / c.folder).lexically_normal();
    std::string error;
    EXPECT_EQ(host::make_parent_folders(file.string(), error), c.made) << c.folder;
    EXPECT_EQ(fs::is_directory(folder), c.made) << c.folder;
    if (c.made) {
      EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << c.folder;
    } else {
      EXPECT_EQ(error, "cannot create the folder " + folder.string() + ": the home folder " +
                           (dir_ / c.home).string() + " does not exist, and is not made")
          << c.folder;
    }
    EXPECT_FALSE(fs::exists(dir_ / "nonexistent")) << c.folder;
  }
}

}  // namespace
