// The gallery on the command line, as a user runs the built program: every
// effect starts from its file's values, the names come in the order of the
// file names, each a loop of at most 180 frames, an unknown name lists them, --preset takes no
// other source of start values, --drive does not move the gallery, and a damaged file of it is
// named with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/parameters.h"
#include "host/export/bob_path.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program in child processes and compares its output with the preset files of the
// source tree. The expected names, order and value lines come from kSource, while the program
// under test and the gallery copied for damage come from kBuild, so the two trees must hold the
// same presets. Each test asks repository_gallery() for the expectations, starts the program
// through the fixture's run(), and checks the exit code, standard output and standard error.
const fs::path kBuild = MORLEVAN_BINARY_DIR;
const fs::path kSource = MORLEVAN_SOURCE_DIR;

using test_support::Ran;

// An effect of the repository's gallery, as the test reads its file.
struct Effect {
  // Name with its extension. It is the sort key, and it also finds the same preset in a copied
  // gallery.
  std::string file;
  std::string name;         // the file name without "NN-" and ".txt", dashes as spaces
  std::string values_line;  // the file's "values: ..." line
};

// Rebuilds name and order independently of the program, so a mistake in the program's own reading
// is not repeated in the expectation.
std::vector<Effect> repository_gallery() {
  std::vector<Effect> effects;
  for (const fs::directory_entry& e : fs::directory_iterator(kSource / "assets/presets")) {
    Effect effect;
    effect.file = e.path().filename().string();
    std::string stem = e.path().stem().string();
    // Cuts up to the first dash only: "07-slow-wave" gives "slow-wave", then "slow wave". Without
    // a dash, npos + 1 wraps to 0 and the whole stem stays.
    stem = stem.substr(stem.find('-') + 1);
    std::replace(stem.begin(), stem.end(), '-', ' ');
    effect.name = stem;
    std::ifstream in(e.path());
    // The line is kept with its "values: " prefix because the tests compare it with the program's
    // whole output. If several lines match, the last one wins; with none, the field stays empty.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("values: ", 0) == 0) effect.values_line = line;
    effects.push_back(effect);
  }
  // A directory iterator gives its entries in no particular order, so the sort is what makes the
  // order of names testable.
  std::sort(effects.begin(), effects.end(),
            [](const Effect& a, const Effect& b) { return a.file < b.file; });
  return effects;
}

// GoogleTest builds a new fixture for every test, so each gets its own folder and a gallery
// damaged in one test cannot reach another.
class Gallery : public testing::Test {
 protected:
  Gallery() : dir_(test_support::make_temp_dir()) {}
  ~Gallery() override {
    // With an error code, remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  Ran run(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    return test_support::run_process(std::move(args), dir_, "out.txt", "err.txt");
  }
  Ran run(std::vector<std::string> args) { return run(kBuild / "morlevan", std::move(args)); }

  // A program folder of its own, as a build lays one out: the program, its
  // font and a copy of the gallery, which the test may damage.
  fs::path own_program() {
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder);
    fs::copy_file(kBuild / "morlevan", folder / "morlevan");
    fs::copy_file(kBuild / "morlevan.fnt", folder / "morlevan.fnt");
    fs::copy(kBuild / "presets", folder / "presets");
    return folder / "morlevan";
  }

  fs::path dir_;
};

TEST_F(Gallery, HoldsAtLeastTwelveNamedShortLoops) {
  const std::vector<Effect> effects = repository_gallery();
  EXPECT_GE(effects.size(), 12u);
  for (const Effect& e : effects) {
    EXPECT_FALSE(e.name.empty()) << e.file;
    host::ParameterValues values{};
    std::string error;
    // Stops the whole test at the first file that does not parse, since a period computed from
    // unread values would mean nothing.
    ASSERT_TRUE(host::parse_values(e.values_line, values, error)) << e.file << ": " << error;
    EXPECT_LE(host::motion_period(values), 180u) << e.file;
  }
}

TEST_F(Gallery, EachPresetStartsFromItsFilesValues) {
  for (const Effect& e : repository_gallery()) {
    std::string dashed = e.name;
    std::replace(dashed.begin(), dashed.end(), ' ', '-');
    // Both spellings must work, as in "slow wave" and "slow-wave". For a name of one word the two
    // are equal and the run is simply repeated.
    for (const std::string& given : {e.name, dashed}) {
      SCOPED_TRACE(given);
      // With zero frames nothing moves the values, so the line printed at the end is the start
      // values themselves.
      const Ran ran = run({"--headless", "--no-config", "--preset", given, "--frames", "0"});
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
      EXPECT_EQ(ran.out, e.values_line + "\n");
      EXPECT_EQ(ran.err, "");
    }
  }
}

TEST_F(Gallery, ListPresetsNamesThemInTheOrderOfTheirFileNames) {
  std::string expected;
  for (const Effect& e : repository_gallery()) expected += e.name + "\n";
  const Ran ran = run({"--list-presets"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, expected);
  EXPECT_EQ(ran.err, "");
}

TEST_F(Gallery, AnUnknownNameEndsWithTwoAndListsTheNames) {
  const Ran ran = run({"--headless", "--no-config", "--preset", "no such effect", "--frames", "0"});
  EXPECT_EQ(ran.exit_code, 2);
  EXPECT_EQ(ran.out, "") << "the editor did not start, so no values line";
  EXPECT_NE(ran.err.find("no effect is called 'no such effect'"), std::string::npos) << ran.err;
  for (const Effect& e : repository_gallery())
    EXPECT_NE(ran.err.find(e.name), std::string::npos) << e.name << " not listed: " << ran.err;
}

TEST_F(Gallery, PresetTakesNoOtherStartValues) {
  const std::vector<std::vector<std::string>> refused = {
      {"--preset", "wave", "--values", "0,0,0,0,10,10,10,10,1,2,3,4,15"},
      {"--load", "values.txt", "--preset", "wave"},
      {"--preset", "wave", "--resume"},
      {"--preset", ""},
      {"--preset"},
      {"--list-presets=1"},
      {"--seed", "-1"},
      {"--seed", "18446744073709551616"},
      {"--seed", "ten"},
  };
  // Taken by value because the common options are inserted into each list.
  for (std::vector<std::string> args : refused) {
    // The common options go in front so that a case ending in a bare "--preset" keeps it as the
    // last argument, truly without a value.
    args.insert(args.begin(), {"--headless", "--no-config", "--frames", "0"});
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const Ran ran = run(args);
    EXPECT_EQ(ran.exit_code, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("Try 'morlevan --help'"), std::string::npos) << ran.err;
  }
  // The largest seed is 2^64 - 1, accepted here; the refused list holds 2^64, one more.
  const Ran seeded =
      run({"--headless", "--no-config", "--seed", "18446744073709551615", "--frames", "0"});
  EXPECT_EQ(seeded.exit_code, 0) << seeded.err;
}

TEST_F(Gallery, UnderDriveThePresetsStillComeFromTheDataFolder) {
  // A drive of its own, with the font and no gallery.
  const fs::path drive = dir_ / "drive";
  fs::create_directory(drive);
  fs::copy_file(kBuild / "morlevan.fnt", drive / "morlevan.fnt");
  // Needs a gallery with at least one effect; front() on an empty vector is undefined.
  const Effect first = repository_gallery().front();
  const Ran ran = run({"--headless", "--no-config", "--drive", drive.string(), "--preset",
                       first.name, "--frames", "0"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, first.values_line + "\n");
  const Ran listed = run({"--drive", drive.string(), "--list-presets"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // Including the line end compares the whole first name, so a longer name that merely begins the
  // same way does not pass.
  EXPECT_EQ(listed.out.substr(0, first.name.size() + 1), first.name + "\n");
}

TEST_F(Gallery, ADamagedFileIsNamedWithItsLineAndTheOthersStayUsable) {
  const fs::path program = own_program();
  const std::vector<Effect> effects = repository_gallery();
  // The second effect is damaged so that the first stays usable and must still head the list. The
  // expectations were read from the source tree, so they keep the undamaged values.
  const Effect& damaged = effects[1];
  const fs::path file = program.parent_path() / "presets" / damaged.file;
  {
    // The inner block closes the stream, which writes the text out before the program reads the
    // file.
    std::ofstream out(file, std::ios::trunc);
    out << "# cut short\nvalues: 1,2,3\n";
  }
  const std::string named = file.string() + ":2: ";

  const Ran listed = run(program, {"--list-presets"});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.err.find(named), std::string::npos) << listed.err;
  EXPECT_NE(listed.err.find("left out"), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out.find(damaged.name + "\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.substr(0, effects[0].name.size() + 1), effects[0].name + "\n");

  // Choosing the damaged effect is an error with exit code 2; choosing another one below succeeds
  // and only warns about the same file and line.
  const Ran chosen =
      run(program, {"--headless", "--no-config", "--preset", damaged.name, "--frames", "0"});
  EXPECT_EQ(chosen.exit_code, 2);
  EXPECT_EQ(chosen.out, "");
  EXPECT_NE(chosen.err.find("--preset: " + named), std::string::npos) << chosen.err;

  const Ran other =
      run(program, {"--headless", "--no-config", "--preset", effects[0].name, "--frames", "0"});
  EXPECT_EQ(other.exit_code, 0) << other.err;
  EXPECT_EQ(other.out, effects[0].values_line + "\n");
  EXPECT_NE(other.err.find("warning: " + named), std::string::npos) << other.err;
}

TEST_F(Gallery, AMissingGalleryIsNamed) {
  const fs::path program = own_program();
  // Only the copy beside the copied program is removed; the build's own gallery stays for the
  // other tests.
  fs::remove_all(program.parent_path() / "presets");
  const std::string folder = (program.parent_path() / "presets").string();
  const Ran listed = run(program, {"--list-presets"});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.err.find("cannot list the effects in " + folder), std::string::npos)
      << listed.err;
  const Ran chosen = run(program, {"--headless", "--no-config", "--preset", "wave"});
  EXPECT_EQ(chosen.exit_code, 2);
  EXPECT_NE(chosen.err.find("--preset: cannot list the effects in " + folder), std::string::npos)
      << chosen.err;
}

}  // namespace
