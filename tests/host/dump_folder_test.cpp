// The folder of --dump-frames is one run's: a second run is refused while the
// first writes into it, and frames already there are never mixed with new ones.
#include "host/run/dump_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class DumpFolderTest : public testing::Test {
 protected:
  test_support::TempFolder dir_;
};

TEST_F(DumpFolderTest, ASecondClaimIsRefusedWhileTheFirstHoldsTheFolder) {
  const std::string frames = (dir_ / "frames").string();
  std::string error;
  std::unique_ptr<host::DumpFolder> first = host::DumpFolder::claim(frames, error);
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(fs::is_directory(frames));
  EXPECT_FALSE(host::DumpFolder::claim(frames, error));
  EXPECT_EQ(error, "--dump-frames: another run is writing its frames into " + frames);
  // Once the first run is over, an empty folder may be claimed again...
  first.reset();
  std::unique_ptr<host::DumpFolder> again = host::DumpFolder::claim(frames, error);
  EXPECT_TRUE(again) << error;
  again.reset();
  // ...but not one that holds its frames, even when they came after the check.
  EXPECT_TRUE(host::DumpFolder::check(frames, error)) << error;
  std::ofstream(dir_ / "frames" / "000000.png") << "frame";
  EXPECT_FALSE(host::DumpFolder::claim(frames, error));
  EXPECT_EQ(error, "--dump-frames: " + frames +
                       " already holds frames (000000.png); give a new or empty folder, or "
                       "remove them");
}

TEST_F(DumpFolderTest, WhatIsNoFolderIsRefused) {
  std::ofstream(dir_ / "file") << "x";
  const std::string file = (dir_ / "file").string();
  std::string error;
  EXPECT_FALSE(host::DumpFolder::check(file, error));
  EXPECT_EQ(error, "--dump-frames: " + file + " is not a folder");
  EXPECT_FALSE(host::DumpFolder::claim(file, error));
  EXPECT_NE(error.find("--dump-frames: cannot create the folder " + file), std::string::npos)
      << error;
}

}  // namespace
