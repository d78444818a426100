// From a first start to a posted loop of one's own effect, in the window, in
// five keys: a user who is not root starts the installed program for the first time (a
// home folder with no settings kept yet, no options), under a virtual X
// server (Xvfb), bare and under a real window manager (openbox). The help
// shows until the first key; PgDn sets the gallery's first effect and hides
// it; 9, 0 and Enter type a value of one's own into the selected entry, and
// F3 comes right behind them: real X key events, 40 ms (a person's fastest)
// or 120 ms from one press to the next, each held half that time. The loop
// GIF is the next numbered file of the folder, its notice names its full
// path, its bytes are those of the headless loop command typed by hand with
// the values the title shows, and it shows the effect alone. Skipped where
// Xvfb, xdotool or the X library is missing (openbox: its case).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/gif_file.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The colour of the keys in the help's table of keys: nothing else the window shows has it.
constexpr std::uint32_t kKeyColour = 0x90C8FF;

constexpr const char* kTypedValue = "90";
// The keys of the goal, as a person types them right behind each other: the gallery's first
// effect, a value of one's own for the selected entry, then its loop. At most five: the
// array's length is the list's own, so a sixth key fails the build.
constexpr auto kKeys = std::to_array<const char*>({"Next", "9", "0", "Return", "F3"});
static_assert(kKeys.size() <= 5, "from a first start to a loop GIF in at most five keys");

using test_support::wait_until;

struct StartCase {
  const char* name;
  bool window_manager;
  int keys_apart_ms;
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstStart : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    if (!test_support::on_path("Xvfb") || !test_support::on_path("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool missing";
    if (!test_support::x_library_loadable()) GTEST_SKIP() << "no X library";
    if (GetParam().window_manager && !test_support::on_path("openbox"))
      GTEST_SKIP() << "openbox missing";
    std::string error;
    std::optional<host::PresetList> list = host::read_presets(kBuild / "presets", error);
    ASSERT_TRUE(list) << error;
    ASSERT_FALSE(list->presets.empty());
    first_effect_ = list->presets.front();
    // The user's home folder, in which the program is started: nothing kept there yet, and
    // a loop GIF of the user's from before, which the next one must not take.
    home_ = dir_ / "home";
    fs::create_directory(home_);
    std::ofstream(home_ / "morlevan-0001.gif") << "a file of the user's";
    user_ = test_support::nobody_user();
    if (user_) {
      ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0) << "the user cannot reach " << dir_;
      for (const fs::path& path : {home_, home_ / "morlevan-0001.gif"})
        ASSERT_EQ(::chown(path.c_str(), user_->uid, user_->gid), 0) << path;
    }
    // The program as a user has it, installed where the user reaches it: the build may lie
    // where only root goes (a checkout under /root).
    const test_support::Ran installed = test_support::run_process(
        {MORLEVAN_CMAKE, "--install", kBuild.string(), "--prefix", (dir_ / "usr").string()}, dir_);
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    x_server_ = std::make_unique<test_support::XServer>("1024x768x24");
    ASSERT_TRUE(x_server_->started()) << "Xvfb did not start";
    setenv("DISPLAY", x_server_->display().c_str(), 1);
    if (GetParam().window_manager) {
      openbox_ = std::make_unique<test_support::WindowManager>(x_server_->display());
      ASSERT_TRUE(openbox_->holds_screen()) << "openbox did not take the screen";
    }
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program without options in the home folder, as the user (nobody, where the
  // tests run as root) with nothing but HOME to say where its settings go, and gives its
  // window the focus; the window's id.
  std::string start() {
    const fs::path home = home_;
    const std::optional<test_support::UserIds> user = user_;
    const std::string leak_options = test_support::leak_options_for_others(dir_);
    pid_ = test_support::start_process({program().string()}, home_, "stdout.txt", "stderr.txt",
                                       [home, user, leak_options] {
                                         if (!leak_options.empty())
                                           setenv("LSAN_OPTIONS", leak_options.c_str(), 1);
                                         unsetenv("XDG_CONFIG_HOME");
                                         unsetenv("XDG_STATE_HOME");
                                         setenv("HOME", home.c_str(), 1);
                                         if (user && !test_support::become(*user)) _exit(126);
                                       });
    const std::string window = test_support::find_window();
    if (!window.empty()) test_support::focus_window(window);
    return window;
  }
  // The pixels of the help's table of keys in the window now; -1 if it cannot be grabbed.
  int help_pixels(const std::string& window) const {
    std::optional<test_support::Shot> shot =
        test_support::grab(x_server_->display(), std::stoul(window));
    return shot ? shot->count(kKeyColour, 0, 0, shot->width, shot->height) : -1;
  }
  // Taps `keys` as real X key events, each held half the time from its press to the next.
  void tap(std::span<const char* const> keys, int apart_ms) {
    const std::vector<std::string> names(keys.begin(), keys.end());
    test_support::command_output(
        test_support::xdotool_steps(test_support::taps(names, apart_ms / 2, apart_ms)));
  }
  std::string errors() const { return test_support::read_file(home_ / "stderr.txt"); }

  fs::path program() const { return dir_ / "usr" / "bin" / "morlevan"; }

  const fs::path kBuild = MORLEVAN_BINARY_DIR;
  test_support::TempFolder dir_;
  fs::path home_;
  std::optional<test_support::UserIds> user_;
  host::Preset first_effect_;
  std::unique_ptr<test_support::XServer> x_server_;
  std::unique_ptr<test_support::WindowManager> openbox_;
  pid_t pid_ = -1;
};

// "Morlevan — <effect> — x start 1: <value>"; without the effect when it is empty.
std::string title_at_x_start_1(const std::string& effect, int value) {
  std::string title = "Morlevan \u2014 ";
  if (!effect.empty()) title += effect + " \u2014 ";
  return title + std::string(host::kParameters[0].name) + ": " + std::to_string(value);
}

// Whether every screen of the GIF is black left of x (its own pixels), where the column
// stands, and some screen shows something right of it: the bobs.
struct EffectAlone {
  bool column_black = true;
  bool bobs_shown = false;
};

EffectAlone effect_alone(const test_support::GifFile& gif, int x) {
  EffectAlone seen;
  for (const test_support::GifShowing& shown : test_support::play_gif(gif))
    for (int y = 0; y < gif.height; ++y)
      for (int column = 0; column < gif.width; ++column) {
        const bool lit = shown.screen[static_cast<std::size_t>(y) * gif.width + column] != 0;
        if (column < x && lit) seen.column_black = false;
        if (column >= x && lit) seen.bobs_shown = true;
      }
  return seen;
}

TEST_P(FirstStart, FiveKeysFromTheHelpToALoopGifOfOnesOwnEffect) {
  const std::string window = start();
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(test_support::wait_for_title(window, title_at_x_start_1("", 0)),
            title_at_x_start_1("", 0))
      << errors();
  ASSERT_TRUE(wait_until([&] { return help_pixels(window) > 200; }, 10000ms))
      << "no help on a first start: " << help_pixels(window) << " pixels of its keys";
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(help_pixels(window), 200) << "the help stays until a key";

  // The first key: the gallery's first effect, and the help gone with it.
  tap(std::span(kKeys).first(1), GetParam().keys_apart_ms);
  const std::string named = title_at_x_start_1(first_effect_.name, first_effect_.values[0]);
  ASSERT_EQ(test_support::wait_for_title(window, named), named) << errors();
  EXPECT_TRUE(wait_until([&] { return help_pixels(window) == 0; }))
      << "the help is still shown after the first key: " << help_pixels(window) << " pixels";

  // A value of one's own, and F3 right behind it.
  tap(std::span(kKeys).subspan(1), GetParam().keys_apart_ms);
  host::ParameterValues own = first_effect_.values;
  own[0] = static_cast<std::int16_t>(std::stoi(kTypedValue));
  const std::string shown_title = title_at_x_start_1("", own[0]);
  EXPECT_EQ(test_support::wait_for_title(window, shown_title), shown_title) << errors();
  const std::string gif = (fs::canonical(home_) / "morlevan-0002.gif").string();
  const std::string notice = "morlevan: loop GIF saved as " + gif + ": ";
  ASSERT_TRUE(wait_until([&] { return errors().find(notice) != std::string::npos; }, 30000ms))
      << errors();
  EXPECT_NE(errors().find(" PC frames, ", errors().find(notice)), std::string::npos) << errors();
  EXPECT_EQ(help_pixels(window), 0) << "the help came back";

  test_support::close_window(x_server_->display(), std::stoul(window));
  int status = 0;
  ASSERT_TRUE(wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000ms))
      << errors();
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << errors();
  const std::string values = host::format_values(own.data());
  EXPECT_EQ(test_support::read_file(home_ / "stdout.txt"), "values: " + values + "\n");
  EXPECT_EQ(test_support::read_file(home_ / "morlevan-0001.gif"), "a file of the user's");
  struct stat kept {};
  ASSERT_EQ(::stat((home_ / ".config" / "morlevan" / "window.conf").c_str(), &kept), 0)
      << "the first start's settings are not kept in the home folder";
  struct stat made_by {};
  ASSERT_EQ(::stat(gif.c_str(), &made_by), 0);
  if (user_) {
    EXPECT_EQ(kept.st_uid, user_->uid) << "the settings are not the user's";
    EXPECT_EQ(made_by.st_uid, user_->uid) << "the loop GIF is not the user's";
  }

  // Byte for byte the loop of the command typed by hand with the values the title showed.
  const test_support::TempFolder by_hand;
  const test_support::Ran command = test_support::run_process(
      {program().string(), "--headless", "--no-config", "--loop", "--effect-only", "--export-scale",
       "2", "--gif", "loop.gif", "--values", values},
      by_hand);
  ASSERT_EQ(command.exit_code, 0) << command.err;
  const std::string expected = test_support::read_file(by_hand / "loop.gif");
  const std::string made = test_support::read_file(gif);
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(made == expected) << "the loop GIF's " << made.size()
                                << " bytes are not the command's " << expected.size();

  // The effect alone, at 640 x 480: black where the column would stand (left of the bobs'
  // least x, 55, at twice the width), the bobs right of it.
  std::optional<test_support::GifFile> decoded = test_support::read_gif(gif);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 640);
  EXPECT_EQ(decoded->height, 480);
  const EffectAlone seen = effect_alone(*decoded, 2 * 55);
  EXPECT_TRUE(seen.column_black) << "the column shows in the loop GIF";
  EXPECT_TRUE(seen.bobs_shown) << "the loop GIF shows no bobs";
}

INSTANTIATE_TEST_SUITE_P(Desktops, FirstStart,
                         ::testing::Values(StartCase{"BareXServerKeys40MsApart", false, 40},
                                           StartCase{"BareXServerKeys120MsApart", false, 120},
                                           StartCase{"UnderOpenboxKeys40MsApart", true, 40}),
                         [](const ::testing::TestParamInfo<StartCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
