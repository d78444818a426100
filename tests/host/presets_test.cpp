// The gallery's effects as the folder holds them: their names from the file
// names, their order, the files that are not effects, and the damaged ones,
// each named and left out while the others stay usable.
#include "host/core/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> names_of(const host::PresetList& list) {
  std::vector<std::string> names;
  for (const host::Preset& p : list.presets) names.push_back(p.name);
  return names;
}

TEST(PresetName, ComesFromTheFileNameWithoutItsNumber) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"01-figure-eight.txt", "figure eight"},
      {"7-wave.txt", "wave"},
      {"ring.txt", "ring"},
      {"2024.txt", ""},        // nothing but the number
      {"01-.txt", ""},         // nothing after the number
      {"01-ring.values", ""},  // not a values file of the gallery
      {"01-ring.txt~", ""},    // an editor's backup
      {".01-ring.txt", ""},    // hidden
      {".txt", ""},
      {"3d-knot.txt", "3d knot"},  // a number that is part of the name stays
  };
  for (const Case& c : cases) EXPECT_EQ(host::preset_name(c.file), c.name) << c.file;
}

class PresetFolder : public testing::Test {
 protected:
  PresetFolder() : dir_(test_support::make_temp_dir()) {}
  ~PresetFolder() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void effect(const std::string& file, const std::string& values) {
    write_file(dir_ / file, "# an effect\nvalues: " + values + "\n");
  }
  fs::path dir_;
};

TEST_F(PresetFolder, EffectsComeInTheOrderOfTheirFileNamesWithTheirValues) {
  // Written in another order than their names'; byte order puts "10-" after "1-".
  effect("10-zeta.txt", "0,0,0,0,10,10,10,10,1,2,3,4,10");
  effect("02-alpha.txt", "0,0,0,0,10,10,10,10,1,2,3,4,2");
  effect("1-beta.txt", "0,0,0,0,10,10,10,10,1,2,3,4,1");
  write_file(dir_ / "README", "not an effect\n");
  write_file(dir_ / ".hidden.txt", "values: 1\n");
  fs::create_directory(dir_ / "folder.txt.d");
  std::string error;
  const std::optional<host::PresetList> list = host::read_presets(dir_, error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(names_of(*list), (std::vector<std::string>{"alpha", "beta", "zeta"}));
  EXPECT_TRUE(list->problems.empty());
  ASSERT_EQ(list->presets.size(), 3u);
  EXPECT_EQ(list->presets[0].values[12], 2);
  EXPECT_EQ(list->presets[2].values[12], 10);
  EXPECT_EQ(list->presets[1].file, dir_ / "1-beta.txt");
  EXPECT_EQ(host::preset_names(*list, ", "), "alpha, beta, zeta");
}

TEST_F(PresetFolder, ManyEffectsKeepTheOrderOfTheirFileNames) {
  // Made in an order of their own, so that neither the order of making nor a
  // hash's order is the names'.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string((i * 17) % 40 + 10));
  for (const std::string& name : names) effect(name + ".txt", "0,0,0,0,10,10,10,10,1,2,3,4,15");
  std::sort(names.begin(), names.end());
  std::string error;
  const std::optional<host::PresetList> list = host::read_presets(dir_, error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(names_of(*list), names);
}

TEST_F(PresetFolder, ANameIsFoundWithSpacesOrDashes) {
  effect("01-figure-eight.txt", "0,0,0,0,6,12,6,12,2,4,2,4,60");
  std::string error;
  const std::optional<host::PresetList> list = host::read_presets(dir_, error);
  ASSERT_TRUE(list) << error;
  for (const char* given : {"figure eight", "figure-eight"}) {
    const host::Preset* found = host::find_preset(*list, given);
    ASSERT_NE(found, nullptr) << given;
    EXPECT_EQ(found->values[12], 60);
  }
  EXPECT_EQ(host::find_preset(*list, "figure"), nullptr);
  EXPECT_EQ(host::find_preset(*list, "Figure eight"), nullptr);
}

TEST_F(PresetFolder, ADamagedFileIsNamedAndLeftOutAndTheOthersStay) {
  effect("01-ring.txt", "0,90,0,90,9,9,9,9,2,2,4,4,40");
  write_file(dir_ / "02-broken.txt", "# half a line\nvalues: 1,2,3\n");
  effect("03-snake.txt", "0,0,0,0,3,6,3,6,3,6,3,6,30");
  // The same name as 01-ring.txt: the first file keeps it.
  effect("04-ring.txt", "0,0,0,0,3,6,3,6,3,6,3,6,31");
  // A name the window's font cannot show.
  effect("05-caf\xC3\xA9.txt", "0,0,0,0,3,6,3,6,3,6,3,6,32");
  std::string error;
  const std::optional<host::PresetList> list = host::read_presets(dir_, error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(names_of(*list), (std::vector<std::string>{"ring", "snake"}));
  EXPECT_EQ(list->presets[0].values[12], 40);
  ASSERT_EQ(list->problems.size(), 3u);
  EXPECT_EQ(list->problems[0].name, "broken");
  EXPECT_EQ(list->problems[0].message.rfind((dir_ / "02-broken.txt").string() + ":2: ", 0), 0u)
      << list->problems[0].message;
  EXPECT_NE(list->problems[0].message.find("13 comma-separated values"), std::string::npos)
      << list->problems[0].message;
  EXPECT_EQ(list->problems[1].name, "ring");
  EXPECT_NE(list->problems[1].message.find("already the file 01-ring.txt"), std::string::npos)
      << list->problems[1].message;
  EXPECT_NE(list->problems[2].message.find("outside printable ASCII"), std::string::npos)
      << list->problems[2].message;
}

TEST_F(PresetFolder, AFolderThatCannotBeListedIsNamed) {
  std::string error;
  EXPECT_FALSE(host::read_presets(dir_ / "missing", error));
  EXPECT_NE(error.find((dir_ / "missing").string()), std::string::npos) << error;
  write_file(dir_ / "a-file", "");
  EXPECT_FALSE(host::read_presets(dir_ / "a-file", error));
  EXPECT_NE(error.find((dir_ / "a-file").string()), std::string::npos) << error;
}

}  // namespace
