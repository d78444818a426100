// The programs as `cmake --install` lays them out under a temporary prefix,
// run from an unrelated folder with an empty environment (env -i): they find
// their font and their window module from where they are, write their
// outputs where they are told, relative to the folder they were started in,
// and leave the installed tree as it was; the same once the tree is moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = MORLEVAN_BINARY_DIR;
const fs::path kSource = MORLEVAN_SOURCE_DIR;

struct Ran {
  int exit_code = -1;
  std::string out, err;
};

// Every path under `root` with its size, so that a file written or changed
// there shows.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    entries.insert(e.path().lexically_relative(root).string() +
                   (e.is_regular_file() ? " " + std::to_string(e.file_size()) : "/"));
  }
  return entries;
}

class InstalledTreeTest : public ::testing::Test {
 protected:
  InstalledTreeTest() : dir_(test_support::make_temp_dir()) { fs::create_directory(elsewhere()); }
  ~InstalledTreeTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path elsewhere() const { return dir_ / "elsewhere"; }

  // Runs `argv` in `folder`, with an empty environment unless `keep_environment`.
  Ran run(std::vector<std::string> argv, const fs::path& folder, bool keep_environment = false) {
    if (!keep_environment) argv.insert(argv.begin(), {"/usr/bin/env", "-i"});
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    Ran ran;
    ran.exit_code = test_support::wait_for_exit(
        test_support::start_process(argv, folder, out.string(), err.string()));
    ran.out = test_support::read_file(out);
    ran.err = test_support::read_file(err);
    return ran;
  }

  // The build installed under `prefix`.
  void install(const fs::path& prefix) {
    const Ran ran = run({MORLEVAN_CMAKE, "--install", kBuild.string(), "--prefix", prefix.string()},
                        dir_, true);
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
  }

  // The installed programs, run from `elsewhere()`, do their work there and
  // change nothing under `prefix`.
  void expect_working_tree(const fs::path& prefix) {
    const std::set<std::string> installed = tree(prefix);
    const fs::path bin = prefix / "bin";
    const Ran editor = run({(bin / "morlevan").string(), "--headless", "--frames", "70", "--gif",
                            "run.gif", "--dump-frames", "shots", "--save", "values.txt"},
                           elsewhere());
    EXPECT_EQ(editor.exit_code, 0) << editor.err;
    EXPECT_EQ(editor.out, "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n") << editor.err;
    for (const char* output : {"run.gif", "shots/000070.png", "values.txt"})
      EXPECT_TRUE(fs::is_regular_file(elsewhere() / output)) << output;

    // A window run finds the installed module: without a display it is the
    // display it names, not a missing module.
    const Ran window = run({(bin / "morlevan").string(), "--frames", "1"}, elsewhere());
    EXPECT_EQ(window.exit_code, 2);
    EXPECT_NE(window.err.find("cannot open a window: DISPLAY is not set"), std::string::npos)
        << window.err;

    const Ran tool = run({(bin / "morlevan-font").string(), "sheet",
                          (prefix / "share/morlevan/morlevan.fnt").string(), "font.sheet"},
                         elsewhere());
    EXPECT_EQ(tool.exit_code, 0) << tool.err;
    EXPECT_EQ(tool.out, "morlevan-font: wrote " + (elsewhere() / "font.sheet").string() + "\n");
    EXPECT_TRUE(test_support::read_file(elsewhere() / "font.sheet") ==
                test_support::read_file(kSource / "assets/morlevan.sheet"))
        << "the installed font is the editor's";

    EXPECT_EQ(tree(prefix), installed) << "the run wrote into the installed tree";
  }

  fs::path dir_;
};

TEST_F(InstalledTreeTest, AnInstalledTreeRunsFromAnUnrelatedFolderWithAnEmptyEnvironment) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  expect_working_tree(prefix);
}

TEST_F(InstalledTreeTest, AMovedTreeStillFindsItsFiles) {
  const fs::path prefix = dir_ / "prefix", moved = dir_ / "moved" / "elsewhere";
  install(prefix);
  fs::create_directories(moved.parent_path());
  fs::rename(prefix, moved);
  ASSERT_FALSE(fs::exists(prefix));
  expect_working_tree(moved);
}

TEST_F(InstalledTreeTest, TheLayoutIsTheAgreedOne) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  for (const char* file :
       {"bin/morlevan", "bin/morlevan-font", "libexec/morlevan/morlevan-window.so",
        "share/morlevan/morlevan.fnt", "share/man/man1/morlevan.1",
        "share/man/man1/morlevan-font.1", "share/applications/morlevan.desktop",
        "share/metainfo/io.morlevan.Morlevan.metainfo.xml"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  // Each icon is a square PNG of its folder's size, with the bobs on it.
  for (int size : {64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = prefix / "share/icons/hicolor" / name / "apps/morlevan.png";
    const std::optional<test_support::PngPicture> picture = test_support::read_png(icon);
    ASSERT_TRUE(picture) << icon;
    EXPECT_EQ(picture->width, size) << icon;
    EXPECT_EQ(picture->height, size) << icon;
    const std::size_t lit = std::count_if(picture->rgb.begin(), picture->rgb.end(),
                                          [](unsigned char c) { return c > 64; });
    EXPECT_GT(lit, picture->rgb.size() / 20) << icon << ": no bobs to be seen";
  }
  // Nothing of the build's own (tests, benchmarks, build tools) is installed.
  for (const char* file : {"bin/make-icon", "bin/vga-tricks"})
    EXPECT_FALSE(fs::exists(prefix / file)) << file;
}

}  // namespace
