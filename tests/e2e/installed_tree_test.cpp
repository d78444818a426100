// The programs as `cmake --install` lays them out under a temporary prefix,
// run from an unrelated folder with an empty environment (env -i): they find
// their font and their window module from where they are, write their
// outputs where they are told, relative to the folder they were started in,
// and leave the installed tree as it was; the same once the tree is moved,
// for a normal user in a tree root installed, and from a read-only mount.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = MORLEVAN_BINARY_DIR;
const fs::path kSource = MORLEVAN_SOURCE_DIR;

using test_support::Ran;

// Who runs the installed programs, and whether the tree is a read-only mount.
struct RunAs {
  const char* who;
  bool nobody;           // else the one running the test
  bool read_only_mount;  // the prefix mounted read-only for the program
};

// The exit code of a child whose read-only mount was refused.
constexpr int kMountRefused = 125;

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
  InstalledTreeTest() {
    fs::create_directory(elsewhere());
    // Another user reaches the tree: mkdtemp's folders are 0700.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  fs::path elsewhere() const { return dir_ / "elsewhere"; }

  // Runs `argv` in `folder`, with an empty environment unless `keep_environment`;
  // `prepare` runs in the child before the program starts.
  Ran run(std::vector<std::string> argv, const fs::path& folder, bool keep_environment = false,
          const std::function<void()>& prepare = {}) {
    if (!keep_environment) argv.insert(argv.begin(), {"/usr/bin/env", "-i"});
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    return test_support::run_process(argv, folder, out.string(), err.string(), prepare);
  }

  // The build installed under `prefix`.
  void install(const fs::path& prefix) {
    const Ran ran = run({MORLEVAN_CMAKE, "--install", kBuild.string(), "--prefix", prefix.string()},
                        dir_, true);
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
  }

  // What the child does before the program starts, for `as`: the prefix
  // mounted read-only, then the test's user dropped for nobody.
  std::function<void()> prepare_for(const RunAs& as, const fs::path& prefix) const {
    const std::optional<test_support::UserIds> nobody = test_support::nobody_user();
    return [as, prefix, nobody] {
      if (as.read_only_mount) {
        const std::string refused = test_support::mount_read_only_in_place(prefix);
        if (!refused.empty()) {
          std::fprintf(stderr, "%s\n", refused.c_str());
          std::fflush(stderr);
          _exit(kMountRefused);
        }
      }
      if (as.nobody && !(nobody && test_support::become(*nobody))) {
        std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
        std::fflush(stderr);
        _exit(126);
      }
    };
  }

  // Why the programs cannot be run `as` here, or empty.
  std::string cannot_run(const RunAs& as, const fs::path& prefix) {
    if (as.nobody && !test_support::nobody_user()) return "needs root, to run as nobody";
    if (!as.read_only_mount) return {};
    const Ran probe = run({"/bin/true"}, dir_, false, prepare_for(as, prefix));
    if (probe.exit_code == kMountRefused) return "a read-only mount is refused here: " + probe.err;
    return {};
  }

  // The installed programs, run from `elsewhere()` `as` it says, do their
  // work there and change nothing under `prefix`.
  void expect_working_tree(const fs::path& prefix,
                           const RunAs& as = {"the test's user", false, false}) {
    SCOPED_TRACE(as.who);
    if (as.nobody) {
      const std::optional<test_support::UserIds> nobody = test_support::nobody_user();
      ASSERT_TRUE(nobody);
      ASSERT_EQ(::chown(elsewhere().c_str(), nobody->uid, nobody->gid), 0) << elsewhere();
    }
    const std::function<void()> prepare = prepare_for(as, prefix);
    const std::set<std::string> installed = tree(prefix);
    const fs::path bin = prefix / "bin";
    const Ran editor = run({(bin / "morlevan").string(), "--headless", "--frames", "70", "--gif",
                            "run.gif", "--dump-frames", "shots", "--save", "values.txt"},
                           elsewhere(), false, prepare);
    EXPECT_EQ(editor.exit_code, 0) << editor.err;
    EXPECT_EQ(editor.out, "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n") << editor.err;
    for (const char* output : {"run.gif", "shots/000070.png", "values.txt"})
      EXPECT_TRUE(fs::is_regular_file(elsewhere() / output)) << output;

    // The gallery is in the installed data folder, in the order of its files.
    std::string names;
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(kSource / "assets/presets"))
      files.insert(e.path().filename().string());
    for (const std::string& file : files) {
      std::string name = file.substr(file.find('-') + 1);
      name.resize(name.size() - 4);
      std::replace(name.begin(), name.end(), '-', ' ');
      names += name + "\n";
    }
    const Ran listed =
        run({(bin / "morlevan").string(), "--list-presets"}, elsewhere(), false, prepare);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, names);
    const Ran preset = run(
        {(bin / "morlevan").string(), "--headless", "--preset", "figure-eight", "--frames", "0"},
        elsewhere(), false, prepare);
    EXPECT_EQ(preset.exit_code, 0) << preset.err;
    EXPECT_EQ(preset.out, "values: 0,0,0,0,6,12,6,12,2,4,2,4,60\n") << preset.err;

    // A window run finds the installed module: without a display it is the
    // display it names, not a missing module.
    const Ran window =
        run({(bin / "morlevan").string(), "--frames", "1"}, elsewhere(), false, prepare);
    EXPECT_EQ(window.exit_code, 2);
    EXPECT_NE(window.err.find("cannot open a window: DISPLAY is not set"), std::string::npos)
        << window.err;

    const Ran tool = run({(bin / "morlevan-font").string(), "sheet",
                          (prefix / "share/morlevan/morlevan.fnt").string(), "font.sheet"},
                         elsewhere(), false, prepare);
    EXPECT_EQ(tool.exit_code, 0) << tool.err;
    EXPECT_EQ(tool.out, "morlevan-font: wrote " + (elsewhere() / "font.sheet").string() + "\n");
    EXPECT_TRUE(test_support::read_file(elsewhere() / "font.sheet") ==
                test_support::read_file(kSource / "assets/morlevan.sheet"))
        << "the installed font is the editor's";

    EXPECT_EQ(tree(prefix), installed) << "the run wrote into the installed tree";
  }

  test_support::TempFolder dir_;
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

// The tree belongs to root, who installed it: for a normal user the font is
// another owner's file.
TEST_F(InstalledTreeTest, ANormalUserRunsATreeRootInstalled) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  const RunAs as = {"nobody", true, false};
  if (const std::string why = cannot_run(as, prefix); !why.empty()) GTEST_SKIP() << why;
  expect_working_tree(prefix, as);

  // A font without its owner's write bit is read-only for DOS, which the
  // program opens to read and write: it ends with its message, for nobody too.
  const fs::path drive = dir_ / "read-only-font";
  fs::create_directory(drive);
  fs::copy_file(prefix / "share/morlevan/morlevan.fnt", drive / "morlevan.fnt");
  fs::permissions(drive / "morlevan.fnt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Ran locked = run({(prefix / "bin/morlevan").string(), "--headless", "--frames", "70",
                          "--drive", drive.string()},
                         elsewhere(), false, prepare_for(as, prefix));
  EXPECT_EQ(locked.exit_code, 1);
  EXPECT_EQ(locked.out, "Unable to open FONT file\n");
  EXPECT_NE(locked.err.find("morlevan.fnt: the file is read-only (looked for in " + drive.string()),
            std::string::npos)
      << locked.err;
}

// On a read-only mount no file may be written, by root either.
TEST_F(InstalledTreeTest, ATreeOnAReadOnlyMountRunsForRootAndForANormalUser) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  const RunAs cases[] = {
      {"root, the tree a read-only mount", false, true},
      {"nobody, the tree a read-only mount", true, true},
  };
  for (const RunAs& as : cases) {
    if (const std::string why = cannot_run(as, prefix); !why.empty()) GTEST_SKIP() << why;
    expect_working_tree(prefix, as);
    fs::remove_all(elsewhere());
    fs::create_directory(elsewhere());
  }
}

// A tree without its data folder or its window module: the message names
// each place the program looked in, and what it found there.
TEST_F(InstalledTreeTest, AMissingDataFolderOrModuleIsNamedWhereItWasLookedFor) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  const fs::path program = prefix / "bin/morlevan";
  const fs::path data = prefix / "share/morlevan", aside = prefix / "share/morlevan.aside";
  fs::rename(data, aside);
  const std::string font_line =
      "morlevan: morlevan.fnt: No such file or directory (looked for in " +
      (prefix / "bin").string() + ", the program's folder, as the data folder " + data.string();
  const std::string way_out = "); --drive DIR names a folder that holds morlevan.fnt\n";
  Ran ran = run({program.string(), "--headless", "--frames", "5"}, elsewhere());
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_EQ(ran.err, font_line + " is missing" + way_out);
  std::ofstream(data) << "a file where the folder belongs\n";
  ran = run({program.string(), "--headless", "--frames", "5"}, elsewhere());
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_EQ(ran.err, font_line + " is a file, not a folder" + way_out);
  fs::remove(data);
  fs::rename(aside, data);

  const fs::path module = prefix / "libexec/morlevan/morlevan-window.so";
  const fs::path beside = prefix / "bin/morlevan-window.so";
  fs::remove(module);
  fs::create_directory(module);
  ran = run({program.string(), "--frames", "1"}, elsewhere());
  EXPECT_EQ(ran.exit_code, 2);
  EXPECT_EQ(ran.err, "morlevan: cannot open a window: found no module morlevan-window.so: " +
                         module.string() + " is a folder, not a file, and " + beside.string() +
                         " is missing; use --headless to run without a window\n");
  fs::remove(module);
  ran = run({program.string(), "--frames", "1"}, elsewhere());
  EXPECT_EQ(ran.exit_code, 2);
  EXPECT_EQ(ran.err, "morlevan: cannot open a window: found no module morlevan-window.so: " +
                         module.string() + " is missing, and " + beside.string() +
                         " is missing; use --headless to run without a window\n");
  EXPECT_EQ(ran.out, "");
}

TEST_F(InstalledTreeTest, TheLayoutIsTheAgreedOne) {
  const fs::path prefix = dir_ / "prefix";
  install(prefix);
  for (const char* file :
       {"bin/morlevan", "bin/morlevan-font", "libexec/morlevan/morlevan-window.so",
        "share/morlevan/morlevan.fnt", "share/morlevan/presets/02-figure-eight.txt",
        "share/applications/morlevan.desktop", "share/metainfo/io.morlevan.morlevan.metainfo.xml"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  // The man pages gzipped, as Debian has them, each its source page.
  for (const char* page : {"morlevan.1", "morlevan-font.1"}) {
    const fs::path compressed = prefix / "share/man/man1" / (std::string(page) + ".gz");
    const Ran unpacked = run({"/bin/gzip", "-dc", compressed.string()}, elsewhere());
    EXPECT_EQ(unpacked.exit_code, 0) << compressed << ": " << unpacked.err;
    EXPECT_TRUE(unpacked.out == test_support::read_file(kSource / "docs/man" / page)) << compressed;
    EXPECT_FALSE(fs::exists(prefix / "share/man/man1" / page)) << page << " left uncompressed";
  }
  // The licences in Debian's place for them.
  EXPECT_TRUE(test_support::read_file(prefix / "share/doc/morlevan/copyright") ==
              test_support::read_file(kSource / "assets/copyright"))
      << "share/doc/morlevan/copyright";
  // Each icon is a square PNG of its folder's size, with the bobs on it; 48
  // is the least the icon theme asks for.
  for (int size : {48, 64, 128, 256}) {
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
