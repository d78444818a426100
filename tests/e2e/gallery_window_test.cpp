// The gallery and the surprises in the window, under a virtual X server
// (Xvfb), with real key events (xdotool) at a person's pace: PgDn and PgUp
// set the effects of the build's presets/ in their order, wrapping at both
// ends; R sets the draws of --seed's SurpriseDraws; the title names the
// effect until the next edit; each is one change for Ctrl+Z and Ctrl+Y, and
// the selection ends where it was. The values are read from the files F2
// saves and from the values line at the end. Skipped where Xvfb or xdotool
// is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "host/core/surprise.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDefaults = "0,0,0,0,10,10,10,10,1,2,3,4,15";

using test_support::command_output;
using test_support::on_path;

std::string values_of(const host::ParameterValues& values) {
  return host::format_values(values.data());
}

// "Morlevan — <effect> — <name of entry>: <value>"; without the effect when it is empty.
std::string title_of(const std::string& effect, int entry, int value) {
  std::string title = "Morlevan \u2014 ";
  if (!effect.empty()) title += effect + " \u2014 ";
  return title + std::string(host::kParameters[static_cast<std::size_t>(entry)].name) + ": " +
         std::to_string(value);
}

class GalleryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    std::string error;
    std::optional<host::PresetList> list = host::read_presets(kBuild / "presets", error);
    ASSERT_TRUE(list) << error;
    presets_ = list->presets;
    ASSERT_GE(presets_.size(), 12u);
    dir_ = test_support::make_temp_dir();
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    x_server_ = std::make_unique<test_support::XServer>("1024x768x24");
    ASSERT_TRUE(x_server_->started()) << "Xvfb did not start";
    setenv("DISPLAY", x_server_->display().c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Starts the program with `args` and gives its window the focus.
  void open(std::vector<std::string> args) {
    args.insert(args.begin(), (kBuild / "morlevan").string());
    args.push_back("--no-config");
    pid_ = test_support::start_process(args, dir_, "stdout.txt", "stderr.txt");
    window_ = test_support::find_window();
    ASSERT_FALSE(window_.empty()) << errors();
    test_support::focus_window(window_);
    std::this_thread::sleep_for(300ms);
  }
  // A key as a person presses it, and a person's pause after it.
  void key(const std::string& name) {
    command_output("xdotool key --delay 80 " + name);
    std::this_thread::sleep_for(150ms);
  }
  // The title once it is `expected`, or the last seen after a few seconds.
  std::string title_becomes(const std::string& expected) {
    return test_support::wait_for_title(window_, expected);
  }
  // What F2 saves now: the values the editor shows.
  std::string saved_values() {
    key("F2");
    const fs::path file = dir_ / ("morlevan-values-000" + std::to_string(++saves_) + ".txt");
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(100ms);
    const std::string text = test_support::read_file(file);
    const std::size_t at = text.find("values: ");
    if (at == std::string::npos) return "(no values in " + file.string() + ")";
    const std::size_t end = text.find('\n', at);
    return text.substr(at + 8, end - at - 8);
  }
  // Escape twice: the values line.
  std::string values_at_the_end() {
    key("Escape");
    key("Escape");
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) != pid_; ++i)
      std::this_thread::sleep_for(50ms);
    pid_ = -1;
    return test_support::read_file(dir_ / "stdout.txt");
  }
  std::string errors() const { return test_support::read_file(dir_ / "stderr.txt"); }

  const fs::path kBuild = MORLEVAN_BINARY_DIR;
  std::vector<host::Preset> presets_;
  fs::path dir_;
  std::unique_ptr<test_support::XServer> x_server_;
  pid_t pid_ = -1;
  std::string window_;
  int saves_ = 0;
};

// PgDn sets the first effect, a typing under way abandoned; the title names it and keeps the
// selected entry; an edit ends the name; one Ctrl+Z takes the 13 values back, Ctrl+Y sets
// them again.
TEST_F(GalleryWindow, PgDnSetsTheFirstEffectAsOneChangeAndTheTitleNamesItUntilAnEdit) {
  open({"--scale", "2"});
  const host::Preset& first = presets_.front();
  key("Down");
  key("Down");  // x start 2 selected
  ASSERT_EQ(title_becomes(title_of("", 2, 0)), title_of("", 2, 0));
  key("4");  // a typing, abandoned by PgDn
  key("Next");
  const int at = first.values[2];
  ASSERT_EQ(title_becomes(title_of(first.name, 2, at)), title_of(first.name, 2, at)) << errors();
  EXPECT_EQ(saved_values(), values_of(first.values));

  key("Right");
  EXPECT_EQ(title_becomes(title_of("", 2, at + 1)), title_of("", 2, at + 1)) << "an edit";
  key("ctrl+z");
  EXPECT_EQ(title_becomes(title_of("", 2, at)), title_of("", 2, at));
  key("ctrl+z");
  EXPECT_EQ(title_becomes(title_of("", 2, 0)), title_of("", 2, 0)) << "the selection stays";
  EXPECT_EQ(saved_values(), kDefaults) << "one Ctrl+Z takes back all 13";
  key("ctrl+y");
  EXPECT_EQ(title_becomes(title_of("", 2, at)), title_of("", 2, at));
  EXPECT_EQ(saved_values(), values_of(first.values)) << "one Ctrl+Y sets them again";
  EXPECT_EQ(values_at_the_end(), "values: " + values_of(first.values) + "\n") << errors();
}

// PgUp from the start is the last effect; PgDn from the last wraps to the first, and a PgDn
// for each effect comes round to where it started.
TEST_F(GalleryWindow, PgUpAndPgDnWrapAtBothEnds) {
  open({"--scale", "1"});
  const host::Preset& last = presets_.back();
  key("Prior");
  ASSERT_EQ(title_becomes(title_of(last.name, 0, last.values[0])),
            title_of(last.name, 0, last.values[0]))
      << errors();
  EXPECT_EQ(saved_values(), values_of(last.values));
  key("Next");
  const host::Preset& first = presets_.front();
  ASSERT_EQ(title_becomes(title_of(first.name, 0, first.values[0])),
            title_of(first.name, 0, first.values[0]));
  for (std::size_t n = 0; n < presets_.size(); ++n) key("Next");
  EXPECT_EQ(title_becomes(title_of(first.name, 0, first.values[0])),
            title_of(first.name, 0, first.values[0]));
  EXPECT_EQ(saved_values(), values_of(first.values));
  EXPECT_EQ(values_at_the_end(), "values: " + values_of(first.values) + "\n") << errors();
}

// R sets the seed's draws in their order, named "surprise"; Ctrl+Z takes a draw back whole.
TEST_F(GalleryWindow, RSetsTheSeedsDrawsAndCtrlZTakesOneBackWhole) {
  open({"--scale", "1", "--seed", "42"});
  host::SurpriseDraws draws(42);
  const host::ParameterValues one = draws.next(), two = draws.next();
  key("Down");
  key("r");
  ASSERT_EQ(title_becomes(title_of("surprise", 1, one[1])), title_of("surprise", 1, one[1]))
      << errors();
  EXPECT_EQ(saved_values(), values_of(one));
  key("r");
  ASSERT_EQ(title_becomes(title_of("surprise", 1, two[1])), title_of("surprise", 1, two[1]));
  EXPECT_EQ(saved_values(), values_of(two));
  key("ctrl+z");
  EXPECT_EQ(title_becomes(title_of("", 1, one[1])), title_of("", 1, one[1]));
  EXPECT_EQ(saved_values(), values_of(one)) << "the second draw taken back whole";
  EXPECT_EQ(values_at_the_end(), "values: " + values_of(one) + "\n") << errors();
}

// Without the data folder's presets/ the window runs as ever, says nothing at the start, and
// PgDn says why it has no effects, in a notice and on the standard error.
TEST_F(GalleryWindow, WithoutPresetsPgDnSaysWhyAndChangesNothing) {
  const fs::path alone = dir_ / "alone";
  fs::create_directory(alone);
  for (const char* file : {"morlevan", "morlevan-window.so", "morlevan.fnt"})
    fs::copy_file(kBuild / file, alone / file);
  pid_ = test_support::start_process({(alone / "morlevan").string(), "--no-config"}, dir_,
                                     "stdout.txt", "stderr.txt");
  window_ = test_support::find_window();
  ASSERT_FALSE(window_.empty()) << errors();
  test_support::focus_window(window_);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(errors(), "");
  key("Next");
  const std::string said = "morlevan: no effects to step through: cannot list the effects in " +
                           (alone / "presets").string();
  for (int i = 0; i < 100 && errors().find(said) == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(errors().find(said), std::string::npos) << errors();
  EXPECT_EQ(values_at_the_end(), std::string("values: ") + kDefaults + "\n");
}

}  // namespace
