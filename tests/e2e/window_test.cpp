// The program in its window, under a virtual X server (Xvfb): real key events
// (xdotool, through the X server's test extension) move the marker and change
// a value, a screenshot (Ctrl+F5) shows it, and closing the window as a window
// manager does ends the run through the exit sequence with exit code 0. The
// title follows the editor to its closing screen; the window fits on a small
// desktop; an X server without direct rendering gets no OpenGL driver loaded;
// an X server that ends under the window ends the run with code 1 and the
// values line. What the window adds around the PC is seen in its own pixels
// (grabbed from the X server) and in the frames the run dumps: the help and
// names drawn over the picture and never into it, the pause and single
// frames, recordings, saved values, clicks, wheel steps and ten steps as the
// editor's own arrow presses, and the size kept between runs. A window
// destroyed by another client ends the run as closing it does; another
// client's huge size is taken back to the screen's; two programs recording
// in one folder record under two names, and a recording dropped leaves no
// file. Under a real window manager (openbox) the title reads as written, in
// UTF-8 and in its Latin-1 form; fullscreen and back, with and without one,
// leaves the picture fitting the window and its size kept. Skipped where
// Xvfb, xdotool or the X library is missing (openbox and xprop: their cases).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/window/sharp_scaler.h"
#include "host/window/window_placement.h"
#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/gif_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::Child;

using test_support::close_window;
using test_support::command_output;
using test_support::destroy_in_a_frame;
using test_support::grab;
using test_support::on_path;
using test_support::Shot;
using test_support::size_limits;
using test_support::taps;
using test_support::wait_for_title;
using test_support::wait_until;
using test_support::xdotool_steps;

// The RGB bytes of a 320x200 PNG.
std::optional<std::vector<unsigned char>> read_png_rgb(const fs::path& path) {
  std::optional<test_support::PngPicture> png = test_support::read_png(path);
  if (!png || png->width != 320 || png->height != 200) return std::nullopt;
  return std::move(png->rgb);
}

// The column's area, columns 0 to 51 of every row.
std::vector<unsigned char> column_area(const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> area;
  for (int y = 0; y < 200; ++y)
    area.insert(area.end(), rgb.begin() + y * 960, rgb.begin() + y * 960 + 52 * 3);
  return area;
}

using test_support::XServer;

// The program in a folder of its own, which holds no font, under a fresh X server.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (!test_support::x_library_loadable()) GTEST_SKIP() << "no X library";
    ASSERT_TRUE(fs::exists(program_) && fs::exists(font_));
  }

  // Starts an X server with `screen` ("WxHxD") for the program; false if it did not start.
  bool start_x_server(const std::string& screen = "1024x768x24") {
    x_server_ = std::make_unique<XServer>(screen);
    if (!x_server_->started()) return false;
    setenv("DISPLAY", x_server_->display().c_str(), 1);
    return true;
  }

  // Starts the program with `args` in its folder; its window's id, or empty.
  std::string start_editor(std::vector<std::string> args) {
    args.insert(args.begin(), program_.string());
    editor_ = std::make_unique<Child>(args, dir_);
    return test_support::find_window();
  }

  std::string output() const { return test_support::read_file(dir_ / "stdout.txt"); }
  std::string errors() const { return test_support::read_file(dir_ / "stderr.txt"); }
  // The full path of `name` in the run's folder, as the program's notices name it.
  std::string in_dir(const std::string& name) const {
    return (fs::canonical(dir_) / name).string();
  }

  fs::path program_ = fs::path(MORLEVAN_BINARY_DIR) / "morlevan";
  fs::path font_ = fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";
  // The program reads its own font, in the build folder: the run's folder holds none.
  test_support::TempFolder dir_;
  std::unique_ptr<XServer> x_server_;
  std::unique_ptr<Child> editor_;
};

TEST_F(Window, KeysChangeTheEditorAScreenshotShowsItAndClosingEndsWithCodeZero) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({"--scale", "2"});
  ASSERT_FALSE(window.empty()) << errors();
  test_support::focus_window(window);
  std::this_thread::sleep_for(300ms);

  // Down selects the second parameter (y start 1), Right raises it to 1.
  command_output("xdotool key Down");
  std::this_thread::sleep_for(300ms);
  command_output("xdotool key Right");
  EXPECT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 1"), "Morlevan \u2014 y start 1: 1");

  command_output("xdotool key ctrl+F5");
  fs::path shot = dir_ / "morlevan-0001.png";
  for (int i = 0; i < 100 && !fs::exists(shot); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(200ms);
  std::optional<std::vector<unsigned char>> screenshot = read_png_rgb(shot);
  ASSERT_TRUE(screenshot.has_value()) << errors();

  ASSERT_TRUE(close_window(x_server_->display(), std::stoul(window)));
  std::optional<int> code = editor_->wait_for_exit(5000ms);
  ASSERT_TRUE(code.has_value()) << "the window was closed but the program runs on";
  EXPECT_EQ(*code, 0) << errors();
  EXPECT_EQ(output(), "values: 0,1,0,0,10,10,10,10,1,2,3,4,15\n");

  // The screenshot's column is that of a headless run given the same keys,
  // whose pictures the end-to-end tests check against the rules.
  const test_support::TempFolder headless;
  Child reference({program_.string(), "--headless", "--frames", "60", "--keys", "20:down 30:right",
                   "--dump-frames", "frames"},
                  headless);
  ASSERT_EQ(reference.wait_for_exit(30000ms), 0);
  std::optional<std::vector<unsigned char>> expected = read_png_rgb(headless / "frames/000060.png");
  std::optional<std::vector<unsigned char>> start = read_png_rgb(headless / "frames/000010.png");
  ASSERT_TRUE(expected && start);
  EXPECT_TRUE(column_area(*screenshot) == column_area(*expected));
  EXPECT_FALSE(column_area(*screenshot) == column_area(*start));
}

// On the closing screen no parameter is edited, and the title names none.
TEST_F(Window, TheClosingScreensTitleNamesNoParameter) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({"--scale", "1"});
  ASSERT_FALSE(window.empty()) << errors();
  test_support::focus_window(window);
  command_output("xdotool key Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");

  command_output("xdotool key Escape");
  EXPECT_EQ(wait_for_title(window, "Morlevan"), "Morlevan");
  EXPECT_FALSE(editor_->wait_for_exit(200ms).has_value()) << "the closing screen waits for Escape";

  command_output("xdotool key Escape");
  EXPECT_EQ(editor_->wait_for_exit(5000ms), 0) << errors();
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
}

// A window too large for the desktop opens at the largest multiple of the
// picture that fits, and says so; one that fits opens at its size, silently.
struct FitCase {
  const char* scale;
  int width, height;
  bool told;
};

void PrintTo(const FitCase& c, std::ostream* out) {
  *out << "--scale " << c.scale;
}

class WindowFit : public Window, public ::testing::WithParamInterface<FitCase> {};

TEST_P(WindowFit, OnAnEightHundredBySixHundredDesktop) {
  ASSERT_TRUE(start_x_server("800x600x24")) << "Xvfb did not start";
  std::string window = start_editor({"--scale", GetParam().scale});
  ASSERT_FALSE(window.empty()) << errors();
  std::string geometry = command_output("xdotool getwindowgeometry --shell " + window);
  EXPECT_NE(geometry.find("WIDTH=" + std::to_string(GetParam().width) + "\n"), std::string::npos)
      << geometry;
  EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(GetParam().height) + "\n"), std::string::npos)
      << geometry;
  editor_->send(SIGTERM);
  EXPECT_EQ(editor_->wait_for_exit(5000ms), 0) << errors();
  std::string told = std::string("morlevan: --scale ") + GetParam().scale;
  EXPECT_EQ(errors().find(told) != std::string::npos, GetParam().told) << errors();
  if (GetParam().told) {
    EXPECT_NE(errors().find("larger than the desktop's 800x600; it opens at " +
                            std::to_string(GetParam().width) + "x" +
                            std::to_string(GetParam().height) + "\n"),
              std::string::npos)
        << errors();
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowFit,
                         ::testing::Values(FitCase{"16", 640, 480, true},
                                           FitCase{"3", 640, 480, true},
                                           FitCase{"2", 640, 480, false},
                                           FitCase{"1", 320, 240, false}),
                         [](const ::testing::TestParamInfo<FitCase>& param_info) {
                           return std::string("Scale") + param_info.param.scale;
                         });

// Where the X server offers no direct rendering, OpenGL could only be a
// software rasteriser: the window draws on the processor, no GL driver loaded.
TEST_F(Window, WithoutDirectRenderingNoOpenGlDriverIsLoaded) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({});
  ASSERT_FALSE(window.empty()) << errors();
  // The first picture is drawn before the window is found; give it a few more frames.
  std::this_thread::sleep_for(300ms);
  std::string maps = test_support::read_file("/proc/" + std::to_string(editor_->pid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libGLX", "libGL.so", "libEGL", "_dri.so", "libLLVM"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  editor_->send(SIGTERM);
  EXPECT_EQ(editor_->wait_for_exit(5000ms), 0) << errors();
}

// The X server ends under the window (it is stopped, or it crashes), with or
// without a SIGTERM to the program at the same moment: the program ends at
// once, with code 1, one message and the values line, and does not hang on
// the dead display. A lost display is no fault of the editing: the values are
// kept for --resume, as at a hang-up.
struct EndedServerCase {
  int server_signal;
  bool also_sigterm;
};

void PrintTo(const EndedServerCase& c, std::ostream* out) {
  *out << (c.server_signal == SIGKILL ? "server killed" : "server stopped")
       << (c.also_sigterm ? ", SIGTERM to the program" : "");
}

class WindowOnEndedServer : public Window, public ::testing::WithParamInterface<EndedServerCase> {};

TEST_P(WindowOnEndedServer, EndsTheRunWithCodeOneAndTheValuesKeptForResume) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  std::string window = start_editor({});
  ASSERT_FALSE(window.empty()) << errors();
  test_support::focus_window(window);
  command_output("xdotool key Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");

  x_server_->end(GetParam().server_signal);
  if (GetParam().also_sigterm) editor_->send(SIGTERM);
  auto ended = std::chrono::steady_clock::now();
  // Well within this bound; a program spinning on the dead display never ends.
  std::optional<int> code = editor_->wait_for_exit(5000ms);
  ASSERT_TRUE(code.has_value()) << "the program still runs 5 s after its X server ended";
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  ended);
  RecordProperty("ended_after_ms", static_cast<int>(ms.count()));
  EXPECT_EQ(*code, 1) << errors();
  const std::string values = "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n";
  EXPECT_EQ(output(), values);
  std::string message = errors();
  EXPECT_NE(message.find("morlevan: lost the connection to the display " + x_server_->display()),
            std::string::npos)
      << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  const std::string kept = test_support::read_file(dir_ / "state" / "morlevan" / "last-values");
  EXPECT_NE(kept.find(values), std::string::npos) << "kept for --resume: " << kept;
  Child resumed({program_.string(), "--headless", "--resume", "--frames", "1"}, dir_, "resumed.txt",
                "resumed-errors.txt");
  EXPECT_EQ(resumed.wait_for_exit(5000ms), 0);
  EXPECT_EQ(test_support::read_file(dir_ / "resumed.txt"), values);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, WindowOnEndedServer,
    ::testing::Values(EndedServerCase{SIGTERM, false}, EndedServerCase{SIGKILL, false},
                      EndedServerCase{SIGTERM, true}, EndedServerCase{SIGKILL, true}),
    [](const ::testing::TestParamInfo<EndedServerCase>& param_info) {
      std::string name = param_info.param.server_signal == SIGKILL ? "Killed" : "Stopped";
      return name + (param_info.param.also_sigterm ? "WithSigterm" : "");
    });

// The largest size the memory of a process reached, in kB (VmHWM); -1 if unknown.
long peak_memory_kb(pid_t pid) {
  std::string status = test_support::read_file("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// ---------------------------------------------------------------------------
// What the window adds around the emulated PC: the help drawn over the
// picture, notices, the pause, recordings, saved values, the mouse and ten
// steps as arrow presses, and the window's size kept between runs.

constexpr std::uint32_t kNameColour = 0xE8E8E8;    // a name beside the column
constexpr std::uint32_t kMarkedColour = 0xFFD040;  // the selected one's name
constexpr std::uint32_t kKeyColour = 0x90C8FF;     // a key in the table of keys

int frames_in(const fs::path& dir) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

fs::path frame_file(const fs::path& dir, int frame) {
  return test_support::dump_file(dir, static_cast<std::uint64_t>(frame));
}

// A headless run of the program in a folder of its own, with its frames in
// `frames` there.
class HeadlessRun {
 public:
  HeadlessRun(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), {program.string(), "--headless", "--no-config"});
    Child child(args, dir_);
    code_ = child.wait_for_exit(60000ms);
  }
  std::optional<int> code() const { return code_; }
  const fs::path& dir() const { return dir_; }
  std::string output() const { return test_support::read_file(dir_ / "stdout.txt"); }

 private:
  test_support::TempFolder dir_;
  std::optional<int> code_;
};

// The start values of these tests keep every bob at the right edge (both x
// phases at 90 degrees, no x spacing or speed), clear of the column and the
// names beside it.
constexpr const char* kBobsAtTheRight = "90,0,90,0,0,10,0,10,0,2,0,4,15";

class WindowAdditions : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    // What the program keeps between runs goes to folders of this test.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }

  // Starts the program and gives its window the focus; the window's id.
  std::string open(std::vector<std::string> args) {
    std::string window = start_editor(std::move(args));
    if (!window.empty()) test_support::focus_window(window);
    return window;
  }
  void key(const std::string& keys) { command_output("xdotool key " + keys); }
  std::string title(const std::string& window) { return test_support::window_title(window); }
  std::optional<Shot> shot(const std::string& window) {
    return grab(x_server_->display(), std::stoul(window));
  }
  // Ends the run as closing the window does; its exit code.
  std::optional<int> close(const std::string& window) {
    close_window(x_server_->display(), std::stoul(window));
    return editor_->wait_for_exit(10000ms);
  }
  // The window of a second program, other than `first`, once it is there; empty if none.
  std::string other_window(const std::string& first) {
    std::string second;
    wait_until([&] {
      std::string all = command_output("xdotool search --name '^Morlevan'");
      for (std::size_t at = 0; at < all.size();) {
        std::size_t end = std::min(all.find('\n', at), all.size());
        std::string id = all.substr(at, end - at);
        if (!id.empty() && id != first) second = id;
        at = end + 1;
      }
      return !second.empty();
    });
    return second;
  }
  // The number of frames dumped stays the same for a while.
  bool frames_stand(const fs::path& frames) {
    int before = frames_in(frames);
    std::this_thread::sleep_for(400ms);
    return frames_in(frames) == before;
  }
};

// Whether a 320 x 200 RGB frame shows a pixel other than black right of the column's 52
// columns: with kBobsAtTheRight, a bob.
bool shows_bobs_right_of_column(const std::vector<unsigned char>& rgb) {
  for (int y = 0; y < 200; ++y)
    for (int x = 52 * 3; x < 320 * 3; ++x)
      if (rgb[static_cast<std::size_t>(y) * 960 + x] != 0) return true;
  return false;
}

// The start-up's frames before the first bobs run unseen: the first picture the window shows
// (MORLEVAN_REPORT_START=1 names its frame) is the first of the headless run's frames that
// shows bobs, and every frame of the window's run is the headless run's frame of its number.
TEST_F(WindowAdditions, TheFirstPictureShownIsTheHeadlessRunsFirstFrameWithBobs) {
  constexpr int kFrames = 20;
  HeadlessRun headless(program_, {"--frames", std::to_string(kFrames - 1), "--values",
                                  kBobsAtTheRight, "--dump-frames", "frames"});
  ASSERT_EQ(headless.code(), 0);
  int first_with_bobs = -1;
  for (int n = 0; n < kFrames && first_with_bobs < 0; ++n) {
    std::optional<std::vector<unsigned char>> rgb =
        read_png_rgb(frame_file(headless.dir() / "frames", n));
    ASSERT_TRUE(rgb) << "frame " << n;
    if (shows_bobs_right_of_column(*rgb)) first_with_bobs = n;
  }
  ASSERT_GT(first_with_bobs, 0) << "the editor's start shows frames without bobs first";

  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  setenv("MORLEVAN_REPORT_START", "1", 1);
  std::string window =
      open({"--scale", "1", "--no-config", "--values", kBobsAtTheRight, "--dump-frames", "frames"});
  unsetenv("MORLEVAN_REPORT_START");
  ASSERT_FALSE(window.empty()) << errors();
  const std::string said = "first picture shown ";
  ASSERT_TRUE(wait_until([&] { return errors().find(said) != std::string::npos; })) << errors();
  ASSERT_TRUE(wait_until([&] { return frames_in(dir_ / "frames") >= kFrames; })) << errors();
  ASSERT_EQ(close(window), 0) << errors();
  const std::string text = errors();
  const std::size_t at = text.find(", frame ", text.find(said));
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(std::stoi(text.substr(at + 8)), first_with_bobs) << text;
  for (int n = 0; n < kFrames; ++n)
    EXPECT_EQ(read_png_rgb(frame_file(dir_ / "frames", n)),
              read_png_rgb(frame_file(headless.dir() / "frames", n)))
        << "frame " << n;
}

// The names beside the column, the selected one marked: in a picture area
// `w` x `h` at (x0, y0), entry i of the column covers rows 8 i to 8 i + 7 of
// the 320 x 200 picture; its name starts right of the column's 24 columns.
void expect_names(const Shot& s, int x0, int y0, int w, int h, int selected) {
  for (int i = 0; i < 13; ++i) {
    int top = y0 + 8 * i * h / 200, bottom = y0 + (8 * i + 8) * h / 200;
    std::uint32_t colour = i == selected ? kMarkedColour : kNameColour;
    EXPECT_GT(s.count(colour, x0 + 24 * w / 320, top, x0 + w / 2, bottom), 20)
        << "the name of entry " << i;
    EXPECT_EQ(s.count(i == selected ? kNameColour : kMarkedColour, x0, top, x0 + w / 2, bottom), 0)
        << "entry " << i;
  }
  EXPECT_GT(s.count(kKeyColour, x0 + w / 2, y0 + h / 2, x0 + w, y0 + h), 200) << "the keys";
}

TEST_F(WindowAdditions, F1DrawsTheNamesOverThePictureAloneAtAnySize) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window =
      open({"--scale", "2", "--values", kBobsAtTheRight, "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  // The picture stands while paused, so that the shots differ only by what the window draws.
  key("Down Down");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 2: 90"),
            "Morlevan \u2014 x start 2: 90");
  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 2: 90 \u2014 paused"),
            "Morlevan \u2014 x start 2: 90 \u2014 paused");
  std::this_thread::sleep_for(2500ms);  // the notice "paused" has gone
  std::optional<Shot> plain = shot(window);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->width, 640);
  EXPECT_EQ(plain->count(kNameColour, 0, 0, 640, 480), 0);
  EXPECT_EQ(plain->count(kMarkedColour, 0, 0, 640, 480), 0);

  key("F1");
  std::optional<Shot> help;
  ASSERT_TRUE(wait_until([&] {
    help = shot(window);
    return help && *help != *plain;
  }));
  expect_names(*help, 0, 0, 640, 480, 2);
  // The column itself is the editor's, untouched.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(help->at(x, y), plain->at(x, y)) << x << "," << y;

  key("F1");
  std::optional<Shot> again;
  ASSERT_TRUE(wait_until([&] {
    again = shot(window);
    return again && *again == *plain;
  })) << "F1 again takes the names away";

  // At the size of the whole screen, as fullscreen shows it, the names are there too. (A bare
  // X server has no window manager to make a window fullscreen: it is given the screen's size.)
  key("F1");
  command_output("xdotool windowmove " + window + " 0 0 windowsize " + window + " 1024 768");
  std::optional<Shot> full;
  ASSERT_TRUE(wait_until([&] {
    full = shot(window);
    return full && full->width == 1024 && full->count(kKeyColour, 512, 384, 1024, 768) > 200;
  })) << "no names at the screen's size";
  expect_names(*full, 0, 0, 1024, 768, 2);

  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 2: 90"),
            "Morlevan \u2014 x start 2: 90");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(close(window), 0) << errors();

  // Every frame dumped is the editor's own: that of a headless run without keys but the same
  // two Downs, whose frames the end-to-end tests check. The Downs fell on frames of their own,
  // so the frames are compared right of the column.
  int dumped = frames_in(dir_ / "frames");
  ASSERT_GT(dumped, 40);
  HeadlessRun reference(program_, {"--values", kBobsAtTheRight, "--frames",
                                   std::to_string(dumped - 1), "--dump-frames", "frames"});
  ASSERT_EQ(reference.code(), 0);
  for (int n = 0; n < dumped; ++n) {
    std::optional<std::vector<unsigned char>> ours = read_png_rgb(frame_file(dir_ / "frames", n));
    std::optional<std::vector<unsigned char>> theirs =
        read_png_rgb(frame_file(reference.dir() / "frames", n));
    ASSERT_TRUE(ours && theirs) << n;
    for (int y = 0; y < 200; ++y)
      ASSERT_TRUE(std::equal(ours->begin() + y * 960 + 52 * 3, ours->begin() + y * 960 + 960,
                             theirs->begin() + y * 960 + 52 * 3))
          << "frame " << n << ", row " << y;
  }
}

TEST_F(WindowAdditions, F2SavesTheValuesUnderTheFirstFreeNumberAndLoadTakesThemBack) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--values", "5,6,7,8,9,10,11,12,13,14,15,16,17"});
  ASSERT_FALSE(window.empty()) << errors();
  key("Down Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 7"), "Morlevan \u2014 y start 1: 7");
  key("F2");
  fs::path first = dir_ / "morlevan-values-0001.txt";
  ASSERT_TRUE(wait_until([&] { return fs::exists(first); })) << errors();
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 8"), "Morlevan \u2014 y start 1: 8");
  key("F2");
  fs::path second = dir_ / "morlevan-values-0002.txt";
  ASSERT_TRUE(wait_until([&] { return fs::exists(second); })) << errors();
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 5,8,7,8,9,10,11,12,13,14,15,16,17\n");
  EXPECT_NE(errors().find("morlevan: values saved as " + in_dir("morlevan-values-0001.txt") + "\n"),
            std::string::npos)
      << errors();
  EXPECT_NE(errors().find("morlevan: values saved as " + in_dir("morlevan-values-0002.txt") + "\n"),
            std::string::npos)
      << errors();

  for (const auto& [file, values] : {std::pair{first, "5,7,7,8,9,10,11,12,13,14,15,16,17"},
                                     std::pair{second, "5,8,7,8,9,10,11,12,13,14,15,16,17"}}) {
    HeadlessRun loaded(program_, {"--frames", "5", "--load", file.string()});
    EXPECT_EQ(loaded.code(), 0);
    EXPECT_EQ(loaded.output(), std::string("values: ") + values + "\n") << file;
  }
}

TEST_F(WindowAdditions, OutputDirPutsTheNumberedFilesInAnotherFolder) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  std::string window = open({"--scale", "1", "--output-dir", "elsewhere"});
  ASSERT_FALSE(window.empty()) << errors();
  key("F2");
  ASSERT_TRUE(wait_until([&] { return fs::exists(elsewhere / "morlevan-values-0001.txt"); }))
      << errors();
  key("ctrl+F5");
  ASSERT_TRUE(wait_until([&] { return fs::exists(elsewhere / "morlevan-0001.png"); })) << errors();
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(errors().find("morlevan: values saved as " +
                          in_dir("elsewhere/morlevan-values-0001.txt") + "\n"),
            std::string::npos)
      << errors();
  EXPECT_NE(errors().find("morlevan: screenshot saved as " + in_dir("elsewhere/morlevan-0001.png") +
                          "\n"),
            std::string::npos)
      << errors();
  // The folder it was started in got none of them.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().rfind("morlevan-", 0), std::string::npos)
        << entry.path();
}

TEST_F(WindowAdditions, PauseStopsThePictureAndThePcAndAPeriodOrF11ShowsOneFrame) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  fs::path frames = dir_ / "frames";
  ASSERT_TRUE(wait_until([&] { return frames_in(frames) > 10; }));
  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0 \u2014 paused"),
            "Morlevan \u2014 x start 1: 0 \u2014 paused");
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(frames_stand(frames)) << "frames go on while paused";
  int paused_at = frames_in(frames);
  std::optional<Shot> still = shot(window);

  // Keys are held back: Right changes nothing, now or after the pause.
  key("Right");
  for (const char* step : {"period", "F11", "period"}) {
    int before = frames_in(frames);
    key(step);
    ASSERT_TRUE(wait_until([&] { return frames_in(frames) == before + 1; })) << step;
    EXPECT_TRUE(frames_stand(frames)) << "more than one frame after " << step;
    EXPECT_EQ(frames_in(frames), before + 1) << step;
  }
  EXPECT_EQ(frames_in(frames), paused_at + 3);
  std::optional<Shot> stepped = shot(window);
  ASSERT_TRUE(still && stepped);
  EXPECT_NE(*still, *stepped) << "a step shows the next frame";
  EXPECT_EQ(title(window), "Morlevan \u2014 x start 1: 0 \u2014 paused");

  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  ASSERT_TRUE(wait_until([&] { return frames_in(frames) > paused_at + 20; }));
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n");
}

struct GifFrame {
  std::vector<unsigned char> rgb;  // 320 x 200 x 3, as a reader shows it
  int delay_cs = 0;
  // How many frames of the 35 Hz recording it stands for: a frame the same as
  // the one before is not stored again, the one before is held longer.
  int frames() const { return static_cast<int>(std::lround(delay_cs / 2.5)); }
};

// The pictures a GIF reader shows: each image drawn over the picture before at
// its place (the recording's images are kept, never disposed of).
std::vector<GifFrame> read_gif(const fs::path& path) {
  std::vector<GifFrame> frames;
  std::optional<test_support::GifFile> gif = test_support::read_gif(path);
  if (!gif || gif->width != 320 || gif->height != 200) return frames;
  for (const test_support::GifShowing& shown : test_support::play_gif(*gif)) {
    GifFrame f;
    for (std::uint32_t rgb : shown.screen)
      f.rgb.insert(f.rgb.end(),
                   {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                    static_cast<unsigned char>(rgb)});
    f.delay_cs = shown.delay_cs;
    frames.push_back(std::move(f));
  }
  return frames;
}

// Whether the recording's pictures are every other frame dumped in `frames`: the first is
// one of the dumps, and each next one two frames on (a picture held for k frames of the
// 35 Hz recording stands for k of them, and lasts at least one).
testing::AssertionResult every_other_frame_dumped(const std::vector<GifFrame>& recorded,
                                                  const fs::path& frames) {
  if (recorded.empty()) return testing::AssertionFailure() << "nothing recorded";
  const int dumped = frames_in(frames);
  int first = -1;
  for (int n = 0; n < dumped && first < 0; ++n)
    if (read_png_rgb(frame_file(frames, n)) == recorded[0].rgb) first = n;
  if (first < 0)
    return testing::AssertionFailure() << "the first frame recorded is no frame dumped";
  int kept = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    if (recorded[i].frames() < 1)
      return testing::AssertionFailure() << "frame " << i << " lasts " << recorded[i].delay_cs;
    for (int k = 0; k < recorded[i].frames(); ++k, ++kept)
      if (read_png_rgb(frame_file(frames, first + 2 * kept)) != recorded[i].rgb)
        return testing::AssertionFailure()
               << "frame " << kept << " of the recording is not frame " << first + 2 * kept;
  }
  return testing::AssertionSuccess();
}

TEST_F(WindowAdditions, CtrlAltF5TwiceRecordsTheFramesAsShownWithoutWhatTheWindowDraws) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  // X servers switch consoles on Ctrl+Alt+F-keys unless told to pass them on, as a user of
  // DOSBox's keys does; set while the program is connected, so that the server keeps it.
  command_output("setxkbmap -option srvrkeys:none");
  std::this_thread::sleep_for(200ms);
  key("F1 ctrl+alt+F5");
  fs::path gif = dir_ / "morlevan-0001.gif";
  std::this_thread::sleep_for(1000ms);
  key("ctrl+alt+F5");
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  // Ctrl+Shift+F5 does the same where the server keeps Ctrl+Alt+F5 for itself.
  key("ctrl+shift+F5");
  std::this_thread::sleep_for(500ms);
  key("ctrl+shift+F5");
  fs::path second = dir_ / "morlevan-0002.gif";
  ASSERT_TRUE(wait_until([&] { return fs::exists(second); })) << errors();
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(errors().find("morlevan: recording saved as " + in_dir("morlevan-0001.gif") + "\n"),
            std::string::npos)
      << errors();

  std::vector<GifFrame> recorded = read_gif(gif);
  ASSERT_FALSE(recorded.empty());
  int recorded_frames = 0;
  for (const GifFrame& f : recorded) recorded_frames += f.frames();
  EXPECT_GE(recorded_frames, 10) << "about a second at 35 frames a second";
  EXPECT_LE(recorded_frames, 70);
  EXPECT_FALSE(read_gif(second).empty());
  // The recording's frames are every other frame shown, with the help on, as dumped: the
  // first is one of the dumps, each next one two frames on; delays of 2 and 3 centiseconds
  // a frame.
  EXPECT_TRUE(every_other_frame_dumped(recorded, dir_ / "frames"));
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left: " << entry.path();
}

// The editor's column, as its font draws it: columns 0 to 23 of rows 0 to 103.
constexpr int kColumnCellsWidth = 24, kColumnCellsRows = 104;

// `rgb` (320 x 200) with the column's cells black.
std::vector<unsigned char> with_column_black(std::vector<unsigned char> rgb) {
  for (int y = 0; y < kColumnCellsRows; ++y)
    std::fill_n(rgb.begin() + y * 960, kColumnCellsWidth * 3, 0);
  return rgb;
}

bool column_cells_black(const std::vector<unsigned char>& rgb) {
  return with_column_black(rgb) == rgb;
}

// H hides the column from the picture shown and so from a screenshot, every other pixel the
// frame's; H again shows it. A click on the hidden column still selects.
TEST_F(WindowAdditions, HHidesTheColumnFromTheScreenshotAndHAgainShowsIt) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window =
      open({"--scale", "1", "--no-config", "--values", kBobsAtTheRight, "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  fs::path frames = dir_ / "frames";
  ASSERT_TRUE(wait_until([&] { return frames_in(frames) > 30; })) << errors();
  // H while a value is typed abandons the typing, as any other key does, and does no more.
  key("4");
  std::this_thread::sleep_for(100ms);
  key("h");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(errors().find("column hidden"), std::string::npos) << errors();
  key("h");
  ASSERT_TRUE(wait_until([&] { return errors().find("column hidden") != std::string::npos; }))
      << errors();
  // Entry 4 stands on rows 32 to 39 of the picture: rows 38 to 47 of the 320 x 240 window.
  std::this_thread::sleep_for(100ms);
  command_output("xdotool mousemove --window " + window + " 10 43 click 1");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x spacing 1: 0"),
            "Morlevan \u2014 x spacing 1: 0");
  std::this_thread::sleep_for(300ms);
  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x spacing 1: 0 \u2014 paused"),
            "Morlevan \u2014 x spacing 1: 0 \u2014 paused");
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(frames_stand(frames));
  key("ctrl+F5");
  fs::path hidden = dir_ / "morlevan-0001.png";
  ASSERT_TRUE(wait_until([&] { return fs::exists(hidden); })) << errors();
  std::this_thread::sleep_for(100ms);
  key("h");
  std::this_thread::sleep_for(100ms);
  key("ctrl+F5");
  fs::path shown = dir_ / "morlevan-0002.png";
  ASSERT_TRUE(wait_until([&] { return fs::exists(shown); })) << errors();
  const int held = frames_in(frames) - 1;
  ASSERT_EQ(close(window), 0) << errors();

  std::optional<std::vector<unsigned char>> frame = read_png_rgb(frame_file(frames, held));
  std::optional<std::vector<unsigned char>> without = read_png_rgb(hidden);
  std::optional<std::vector<unsigned char>> with = read_png_rgb(shown);
  ASSERT_TRUE(frame && without && with);
  ASSERT_FALSE(column_cells_black(*frame)) << "the frame held shows the column";
  EXPECT_TRUE(*without == with_column_black(*frame));
  EXPECT_TRUE(*with == *frame);
  EXPECT_NE(errors().find("column shown"), std::string::npos) << errors();
}

// Under --effect-only the window starts with the column hidden; a recording saves what is
// shown: the column black until H shows it, and there from then on.
TEST_F(WindowAdditions, EffectOnlyStartsHiddenAndARecordingFollowsWhatIsShown) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--no-config", "--effect-only", "--values",
                             kBobsAtTheRight, "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  fs::path frames = dir_ / "frames";
  ASSERT_TRUE(wait_until([&] { return frames_in(frames) > 30; })) << errors();
  key("ctrl+shift+F5");
  std::this_thread::sleep_for(600ms);
  key("h");
  ASSERT_TRUE(wait_until([&] { return errors().find("column shown") != std::string::npos; }))
      << errors();
  std::this_thread::sleep_for(600ms);
  key("ctrl+shift+F5");
  fs::path gif = dir_ / "morlevan-0001.gif";
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  ASSERT_EQ(close(window), 0) << errors();

  std::vector<GifFrame> recorded = read_gif(gif);
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_TRUE(column_cells_black(recorded.front().rgb));
  EXPECT_FALSE(column_cells_black(recorded.back().rgb));
  // Black only where the column's cells are: the first picture is a frame of the run there.
  bool found = false;
  for (int n = 0; n < frames_in(frames) && !found; ++n)
    if (std::optional<std::vector<unsigned char>> rgb = read_png_rgb(frame_file(frames, n)))
      found = recorded.front().rgb == with_column_black(*rgb);
  EXPECT_TRUE(found) << "the first picture recorded is no frame with the column's cells black";
  // Whatever H did, the frames dumped keep the column: under --effect-only dumps show the
  // effect alone throughout.
  std::optional<std::vector<unsigned char>> last =
      read_png_rgb(frame_file(frames, frames_in(frames) - 1));
  ASSERT_TRUE(last);
  EXPECT_TRUE(column_cells_black(*last));
}

// The frames dumped in `folder` over `interval` of real time.
int frames_dumped_over(const fs::path& folder, std::chrono::milliseconds interval) {
  int before = frames_in(folder);
  std::this_thread::sleep_for(interval);
  return frames_in(folder) - before;
}

// S cycles x1/2, x1/4 and x1, said in the title and on the standard error, also while paused;
// the PC's frames slow with it. The key that ends the typing of a value does nothing else.
TEST_F(WindowAdditions, SCyclesSlowMotionInTheTitleAndThePcsFramesSlowWithIt) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  fs::path frames = dir_ / "frames";
  const std::string plain = "Morlevan \u2014 x start 1: 0";
  ASSERT_EQ(wait_for_title(window, plain), plain);
  ASSERT_TRUE(wait_until([&] { return frames_in(frames) > 10; }));
  const int at_x1 = frames_dumped_over(frames, 1000ms);

  key("s");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 slow motion x1/2"),
            plain + " \u2014 slow motion x1/2");
  key("s");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 slow motion x1/4"),
            plain + " \u2014 slow motion x1/4");
  std::this_thread::sleep_for(200ms);
  const int at_x1_4 = frames_dumped_over(frames, 1000ms);
  // About 70 and 17 frames a second; the bound leaves a loaded machine room.
  EXPECT_GT(at_x1_4, 0) << "slow motion goes on";
  EXPECT_LT(at_x1_4 * 2, at_x1) << at_x1 << " frames at x1, " << at_x1_4 << " at x1/4";

  // While paused S sets the speed for when it goes on, and runs no frame.
  key("Pause");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 paused \u2014 slow motion x1/4"),
            plain + " \u2014 paused \u2014 slow motion x1/4");
  std::this_thread::sleep_for(100ms);
  const int paused_at = frames_in(frames);
  key("s");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 paused"), plain + " \u2014 paused");
  key("s");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 paused \u2014 slow motion x1/2"),
            plain + " \u2014 paused \u2014 slow motion x1/2");
  EXPECT_EQ(frames_in(frames), paused_at) << "S ran a frame while paused";
  key("Pause");
  ASSERT_EQ(wait_for_title(window, plain + " \u2014 slow motion x1/2"),
            plain + " \u2014 slow motion x1/2");

  // S ends a typing under way and does nothing else: no speed changed, no value set.
  key("4");
  std::this_thread::sleep_for(150ms);
  key("s");
  std::this_thread::sleep_for(300ms);
  key("Return");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(title(window), plain + " \u2014 slow motion x1/2");
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n");
  for (const char* said :
       {"morlevan: slow motion x1/2\n", "morlevan: slow motion x1/4\n", "morlevan: speed x1\n"})
    EXPECT_NE(errors().find(said), std::string::npos) << said << errors();
}

// A recording made in slow motion keeps the PC's frame times: each of its frames is the one
// dumped two PC frames after the one before, with the delays (2 and 3 centiseconds) of x1.
TEST_F(WindowAdditions, ARecordingInSlowMotionKeepsThePcsFrameTimes) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  const std::string slow = "Morlevan \u2014 x start 1: 0 \u2014 slow motion x1/2";
  key("s");
  ASSERT_EQ(wait_for_title(window, slow), slow);
  key("ctrl+shift+F5");
  std::this_thread::sleep_for(1500ms);
  key("ctrl+shift+F5");
  fs::path gif = dir_ / "morlevan-0001.gif";
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  ASSERT_EQ(close(window), 0) << errors();

  std::vector<GifFrame> recorded = read_gif(gif);
  ASSERT_GE(recorded.size(), 5u);
  EXPECT_TRUE(every_other_frame_dumped(recorded, dir_ / "frames"));
  // The last is held to the end of the recording; the others are 2 or 3 centiseconds.
  for (std::size_t i = 0; i + 1 < recorded.size(); ++i) {
    EXPECT_GE(recorded[i].delay_cs, 2) << "frame " << i;
    EXPECT_LE(recorded[i].delay_cs, 3) << "frame " << i;
  }
}

// The columns 6 to 23 of entry 4 (its three digits) in a 320 x 200 RGB frame.
std::vector<unsigned char> digits_of_entry_4(const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> area;
  for (int y = 32; y < 40; ++y)
    area.insert(area.end(), rgb.begin() + y * 960 + 6 * 3, rgb.begin() + y * 960 + 24 * 3);
  return area;
}

// Right of the column: where the bobs are.
std::vector<unsigned char> right_of_column(const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> area;
  for (int y = 0; y < 200; ++y)
    area.insert(area.end(), rgb.begin() + y * 960 + 52 * 3, rgb.begin() + y * 960 + 960);
  return area;
}

// Where in a run's dumps entry 4 shows each of its values, and where the bobs start again
// as a set built from `rebuilt_values` starts.
struct EditTimes {
  std::vector<std::vector<unsigned char>> shown;  // each new look of entry 4's digits, in order
  std::vector<int> first_frames;                  // the frame each first appears in
  int rebuilt = -1;
};

EditTimes edit_times(const fs::path& frames, const std::vector<unsigned char>& start_of_set) {
  EditTimes t;
  int count = frames_in(frames);
  for (int n = 0; n < count; ++n) {
    std::optional<std::vector<unsigned char>> rgb = read_png_rgb(frame_file(frames, n));
    if (!rgb) break;
    std::vector<unsigned char> digits = digits_of_entry_4(*rgb);
    if (t.shown.empty() || digits != t.shown.back()) {
      t.shown.push_back(digits);
      t.first_frames.push_back(n);
    }
    if (t.shown.size() > 2 && t.rebuilt < 0 && n > t.first_frames.back() &&
        right_of_column(*rgb) == start_of_set)
      t.rebuilt = n;
  }
  return t;
}

// Digits then Enter set the selected number, shown over the picture while typed; Escape
// abandons the typing and is not the editor's; Ctrl+Z takes the change back, Ctrl+Y and
// Ctrl+Shift+Z do it again, all through the editor's own arrows.
TEST_F(WindowAdditions, TypedDigitsSetTheNumberAndCtrlZTakesItBackAndCtrlYRedoesIt) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--values", kBobsAtTheRight});
  ASSERT_FALSE(window.empty()) << errors();
  std::this_thread::sleep_for(300ms);
  key("Down");  // y start 1: 0
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 0"), "Morlevan \u2014 y start 1: 0");
  std::optional<Shot> before = shot(window);
  key("4 5");
  std::this_thread::sleep_for(300ms);
  std::optional<Shot> typing = shot(window);
  if (before && typing) {
    // The typing is shown top right, in the notice's colour; not before.
    EXPECT_EQ(before->count(kMarkedColour, 320, 0, 640, 120), 0);
    EXPECT_GT(typing->count(kMarkedColour, 320, 0, 640, 120), 50);
  }
  EXPECT_EQ(title(window), "Morlevan \u2014 y start 1: 0") << "nothing set before Enter";
  key("Return");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 45"),
            "Morlevan \u2014 y start 1: 45");
  // Undo, redo by either key, each seen in the title.
  const std::pair<const char*, const char*> steps[] = {
      {"ctrl+z", "Morlevan \u2014 y start 1: 0"},
      {"ctrl+y", "Morlevan \u2014 y start 1: 45"},
      {"ctrl+z", "Morlevan \u2014 y start 1: 0"},
      {"ctrl+shift+z", "Morlevan \u2014 y start 1: 45"}};
  for (const auto& [keys, expected] : steps) {
    std::this_thread::sleep_for(300ms);
    key(keys);
    ASSERT_EQ(wait_for_title(window, expected), expected) << "after " << keys;
  }
  // Typing abandoned by Escape: the value stays and the editor goes on editing.
  key("7 Escape");
  std::this_thread::sleep_for(300ms);
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 y start 1: 46"),
            "Morlevan \u2014 y start 1: 46");
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 90,46,90,0,0,10,0,10,0,2,0,4,15\n");
}

constexpr const char* kStartValues = "0,0,0,0,10,10,10,10,1,2,3,4,15";

struct FastKeysCase {
  const char* what;
  std::vector<std::vector<std::string>> bursts;  // xdotool steps, a second apart
  const char* values;
};

void PrintTo(const FastKeysCase& c, std::ostream* out) {
  *out << c.what;
}

class FastKeys : public WindowAdditions, public ::testing::WithParamInterface<FastKeysCase> {};

// A typed value and ten steps are hundreds of presses for the editor; the keys typed after
// them act on what they left, however soon they come.
TEST_P(FastKeys, ActOnWhatTheKeysBeforeThemLeft) {
  const FastKeysCase& c = GetParam();
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--values", kStartValues});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  for (std::size_t i = 0; i < c.bursts.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(1s);
    command_output(xdotool_steps(c.bursts[i]));
  }
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), std::string("values: ") + c.values + "\n");
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    AtAPersonsSpeed, FastKeys,
    ::testing::Values(
        FastKeysCase{"360 Enter Down Right, 120 ms apart",
                     {taps({"3", "6", "0", "Return", "Down", "Right"}, 40, 120)},
                     "360,1,0,0,10,10,10,10,1,2,3,4,15"},
        FastKeysCase{"180 Enter, a second, Down Right",
                     {taps({"1", "8", "0", "Return"}, 40, 120), taps({"Down", "Right"}, 40, 120)},
                     "180,1,0,0,10,10,10,10,1,2,3,4,15"},
        FastKeysCase{
            "Shift+Right three times, Down, Shift+Right, 80 ms apart",
            {taps({"shift+Right", "shift+Right", "shift+Right", "Down", "shift+Right"}, 30, 80)},
            "30,10,0,0,10,10,10,10,1,2,3,4,15"},
        // Each next key goes down before the last is up.
        FastKeysCase{"360 Enter Down Right, each down before the last is up",
                     {{"down:3",      "wait:40", "down:6",    "wait:30", "up:3",      "wait:40",
                       "down:0",      "wait:20", "up:6",      "wait:60", "up:0",      "wait:20",
                       "down:Return", "wait:40", "down:Down", "wait:30", "up:Return", "wait:20",
                       "down:Right",  "wait:10", "up:Down",   "wait:80", "up:Right"}},
                     "360,1,0,0,10,10,10,10,1,2,3,4,15"},
        FastKeysCase{"Enter of 25 with Shift+Left held over it",
                     {joined(taps({"2", "5", "Return"}, 50, 60), taps({"shift+Left"}, 80, 100))},
                     "15,0,0,0,10,10,10,10,1,2,3,4,15"}));

// What the keys do, as the editor and the window's typing do it.
struct KeyModel {
  int selected = 0;
  std::array<int, 13> values{0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
  std::string typing;

  void key(const std::string& key) {
    // Every number runs from 0 to 360 but the last, the number of bobs: 1 to 100.
    const int min = selected == 12 ? 1 : 0, max = selected == 12 ? 100 : 360;
    int& value = values[static_cast<std::size_t>(selected)];
    if (key.size() == 1) {
      if (typing.size() < 3) typing += key;
      return;
    }
    if (key == "Return") {
      if (!typing.empty()) value = std::clamp(std::stoi(typing), min, max);
      typing.clear();
      return;
    }
    typing.clear();
    if (key == "Up" || key == "shift+Up") selected = (selected + 12) % 13;
    if (key == "Down" || key == "shift+Down") selected = (selected + 1) % 13;
    if (key == "Right") value = std::min(value + 1, max);
    if (key == "Left") value = std::max(value - 1, min);
    if (key == "shift+Right") value = std::min(value + 10, max);
    if (key == "shift+Left") value = std::max(value - 10, min);
  }
  std::string line() const {
    std::string text = "values: ";
    for (std::size_t i = 0; i < values.size(); ++i)
      text += (i ? "," : "") + std::to_string(values[i]);
    return text + "\n";
  }
};

// Two thousand keys at 40 ms from one down to the next, each held 30 ms: arrows,
// Shift+arrows, digits, Enter, and Escape while typing. The run ends with the values the
// model of the keys gives.
TEST_F(WindowAdditions, TwoThousandFastKeysEndWithTheValuesTheirModelGives) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::mt19937 random(2027);
  const std::vector<std::string> kinds = {"Up",       "Down",       "Left",       "Right",
                                          "shift+Up", "shift+Down", "shift+Left", "shift+Right",
                                          "Return",   "digit",      "digit",      "digit"};
  KeyModel model;
  std::vector<std::string> keys;
  while (keys.size() < 2000) {
    std::string key = kinds[random() % kinds.size()];
    if (key == "digit") key = std::to_string(random() % 10);
    // Escape while typing abandons it; without a typing it would end the editor.
    if (!model.typing.empty() && random() % 6 == 0) key = "Escape";
    if (key == "Escape") {
      model.typing.clear();
    } else {
      model.key(key);
    }
    keys.push_back(key);
  }
  std::string window = open({"--scale", "2", "--values", kStartValues});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  command_output(xdotool_steps(taps(keys, 30, 40)));
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), model.line());
}

TEST_F(WindowAdditions, AClickSelectsTheWheelAndShiftRightChangeThroughTheEditorsKeys) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  std::this_thread::sleep_for(300ms);
  // The fifth entry stands on rows 32 to 39 of the picture: rows 77 to 95 of the 640 x 480
  // window. A click there selects it; one on the black right of the column does nothing.
  command_output("xdotool mousemove --window " + window + " 20 86 click 1");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x spacing 1: 10"),
            "Morlevan \u2014 x spacing 1: 10");
  command_output("xdotool mousemove --window " + window + " 300 20 click 1");
  command_output("xdotool mousemove --window " + window + " 320 240 click 4 click 4 click 4");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x spacing 1: 13"),
            "Morlevan \u2014 x spacing 1: 13");
  std::this_thread::sleep_for(200ms);
  key("shift+Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x spacing 1: 23"),
            "Morlevan \u2014 x spacing 1: 23");
  // Past the rebuild, 72 frames after the last of the ten presses.
  int then = frames_in(dir_ / "frames");
  ASSERT_TRUE(wait_until([&] { return frames_in(dir_ / "frames") > then + 100; }, 30000ms));
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 0,0,0,0,23,10,10,10,1,2,3,4,15\n");

  // A headless run with the same values as arrow taps one a frame, and one started with the
  // values the editing ends with, whose first bob frame is what a rebuild shows first.
  std::string taps = "10:down 11:down 12:down 13:down 20:right 21:right 22:right";
  for (int f = 40; f < 50; ++f) taps += " " + std::to_string(f) + ":right";
  HeadlessRun typed(program_, {"--frames", "200", "--keys", taps, "--dump-frames", "frames"});
  ASSERT_EQ(typed.code(), 0);
  ASSERT_EQ(typed.output(), "values: 0,0,0,0,23,10,10,10,1,2,3,4,15\n");
  HeadlessRun fresh(program_, {"--frames", "12", "--values", "0,0,0,0,23,10,10,10,1,2,3,4,15",
                               "--dump-frames", "frames"});
  ASSERT_EQ(fresh.code(), 0);
  std::optional<std::vector<unsigned char>> start_of_set;
  for (int n = 0; n <= 12 && !start_of_set; ++n) {
    std::optional<std::vector<unsigned char>> rgb =
        read_png_rgb(frame_file(fresh.dir() / "frames", n));
    if (rgb && right_of_column(*rgb) != right_of_column(std::vector<unsigned char>(960 * 200, 0)))
      start_of_set = right_of_column(*rgb);
  }
  ASSERT_TRUE(start_of_set.has_value());

  EditTimes ours = edit_times(dir_ / "frames", *start_of_set);
  EditTimes theirs = edit_times(typed.dir() / "frames", *start_of_set);
  // Entry 4 showed 010, then 011 to 013 and 014 to 023: the same pictures as typed.
  ASSERT_EQ(theirs.shown.size(), 15u);  // black, 010, 011 ... 023
  ASSERT_EQ(ours.shown, theirs.shown);
  // The ten steps of Shift+Right, one a frame.
  for (std::size_t i = 6; i < 15; ++i)
    EXPECT_EQ(ours.first_frames[i], ours.first_frames[i - 1] + 1) << "value " << 13 + i - 4;
  // The rebuild as long after the tenth change as after a typed tenth change: the editor's
  // 72 frames.
  ASSERT_GE(theirs.rebuilt, 0);
  ASSERT_GE(ours.rebuilt, 0) << "no rebuild after the ten steps";
  EXPECT_EQ(ours.rebuilt - ours.first_frames.back(), theirs.rebuilt - theirs.first_frames.back());
  EXPECT_GE(ours.rebuilt - ours.first_frames.back(), 70);
  EXPECT_LE(ours.rebuilt - ours.first_frames.back(), 76);
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometry_of(const std::string& window) {
  std::string shell = command_output("xdotool getwindowgeometry --shell " + window);
  Geometry g;
  auto field = [&](const std::string& name) {
    std::size_t at = shell.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
  };
  g.x = field("X");
  g.y = field("Y");
  g.width = field("WIDTH");
  g.height = field("HEIGHT");
  return g;
}

struct DesktopCase {
  const char* screen;
  int width, height;  // the window's size without --scale
};

void PrintTo(const DesktopCase& c, std::ostream* out) {
  *out << "a " << c.screen << " desktop";
}

class WindowOnADesktop : public WindowAdditions,
                         public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(WindowOnADesktop, OpensAtTheLargestWholeScaleThatFits) {
  ASSERT_TRUE(start_x_server(GetParam().screen)) << "Xvfb did not start";
  std::string window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  Geometry g = geometry_of(window);
  EXPECT_EQ(g.width, GetParam().width);
  EXPECT_EQ(g.height, GetParam().height);
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
  EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowOnADesktop,
                         ::testing::Values(DesktopCase{"1024x768x24", 960, 720},
                                           DesktopCase{"800x600x24", 640, 480},
                                           DesktopCase{"1920x1080x24", 1280, 960},
                                           // Smaller than the picture: its shape, as large as
                                           // fits below a title bar.
                                           DesktopCase{"300x200x24", 224, 168}),
                         [](const ::testing::TestParamInfo<DesktopCase>& param_info) {
                           std::string name = param_info.param.screen;
                           return "Screen" + name.substr(0, name.rfind('x'));
                         });

TEST_F(WindowAdditions, TheSizePlaceAndFullscreenAreKeptForTheNextRunUnlessAnOptionSaysOtherwise) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  std::string window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  command_output("xdotool windowsize " + window + " 500 400 windowmove " + window + " 40 50");
  ASSERT_TRUE(wait_until([&] {
    Geometry g = geometry_of(window);
    return g.width == 500 && g.x == 40;
  }));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(test_support::read_file(conf),
            "# Morlevan's window, written when the window closes\n"
            "width 500\nheight 400\nx 40\ny 50\nfullscreen 0\n");

  window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  Geometry kept = geometry_of(window);
  EXPECT_EQ(kept.width, 500);
  EXPECT_EQ(kept.height, 400);
  EXPECT_EQ(kept.x, 40);
  EXPECT_EQ(kept.y, 50);
  // Alt+Enter: the next run starts in fullscreen, with the size out of it kept.
  key("alt+Return");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(test_support::read_file(conf).find("width 500\nheight 400\nx 40\ny 50\nfullscreen 1\n"),
            std::string::npos)
      << test_support::read_file(conf);

  // --scale says otherwise: a window of that size, out of fullscreen.
  window = open({"--scale", "1"});
  ASSERT_FALSE(window.empty()) << errors();
  Geometry scaled = geometry_of(window);
  EXPECT_EQ(scaled.width, 320);
  EXPECT_EQ(scaled.height, 240);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(test_support::read_file(conf).find("width 320\nheight 240\n"), std::string::npos)
      << test_support::read_file(conf);
  EXPECT_NE(test_support::read_file(conf).find("fullscreen 0\n"), std::string::npos)
      << test_support::read_file(conf);
}

struct DamagedConfig {
  std::string name;
  std::string text;
};

TEST_F(WindowAdditions, ADamagedSettingsFileIsIgnoredWithOneWarningAndLeftAsItIs) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  fs::create_directories(conf.parent_path());
  const DamagedConfig cases[] = {
      {"garbage", "width 500\nheight four hundred\nx 1\ny 2\nfullscreen 0\n"},
      {"empty", ""},
      {"binary", std::string("\x7F"
                             "ELF\x02\x01\x01\0\0\0",
                             10)},
      {"unknown setting", "width 500\nheight 400\ncolour blue\nfullscreen 0\n"},
      {"too wide", "width 99999999999\nheight 400\nfullscreen 0\n"},
      {"huge", std::string(100000, '#')},
  };
  for (const DamagedConfig& c : cases) {
    {
      std::ofstream out(conf, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    std::string window = open({});
    ASSERT_FALSE(window.empty()) << c.name << ": " << errors();
    Geometry g = geometry_of(window);
    EXPECT_EQ(g.width, 960) << c.name;
    EXPECT_EQ(g.height, 720) << c.name;
    ASSERT_EQ(close(window), 0) << c.name << ": " << errors();
    std::string warning = errors();
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << c.name << ": " << warning;
    EXPECT_NE(warning.find("morlevan: warning: "), std::string::npos) << c.name << ": " << warning;
    EXPECT_NE(warning.find(conf.string()), std::string::npos) << c.name << ": " << warning;
    EXPECT_EQ(test_support::read_file(conf), c.text) << c.name << ": the file is written over";
  }
}

TEST_F(WindowAdditions, NoConfigReadsAndWritesNoSettingsAndNoValues) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  fs::create_directories(conf.parent_path());
  {
    std::ofstream out(conf);
    out << "width 400\nheight 300\nfullscreen 0\n";
  }
  std::string window = open({"--no-config"});
  ASSERT_FALSE(window.empty()) << errors();
  EXPECT_EQ(geometry_of(window).width, 960) << "the settings were read";
  command_output("xdotool windowsize " + window + " 500 400");
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(test_support::read_file(conf), "width 400\nheight 300\nfullscreen 0\n");
  EXPECT_FALSE(fs::exists(dir_ / "state")) << "values kept under XDG_STATE_HOME";
  EXPECT_EQ(std::distance(fs::directory_iterator(conf.parent_path()), fs::directory_iterator()), 1);

  // Without it, the same run keeps both.
  window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  EXPECT_EQ(geometry_of(window).width, 400);
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_TRUE(fs::exists(dir_ / "state" / "morlevan" / "last-values"));
  EXPECT_NE(test_support::read_file(conf).find("width 400\n"), std::string::npos);
}

// A user without a home folder (HOME=/nonexistent, as a system user has) gets
// a window all the same, told at the start that neither its settings nor its
// values are kept; the home folder is never made, also by root.
TEST_F(WindowAdditions, WithoutAHomeFolderTheWindowSaysItKeepsNothingAndMakesNoFolder) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  const fs::path missing = dir_ / "nonexistent";
  setenv("HOME", missing.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_STATE_HOME");
  std::string window = open({"--scale", "1"});
  ASSERT_FALSE(window.empty()) << errors();
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");
  EXPECT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
  const std::string why =
      "the home folder " + missing.string() + " does not exist, and is not made";
  EXPECT_EQ(errors(),
            "morlevan: warning: the window's settings are not kept: " + why +
                "\nmorlevan: warning: the values of this run are not kept for --resume: " + why +
                "\n");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(WindowAdditions, AFailedScreenshotEndsTheRunWithOneButTheValuesAreKeptForResume) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  // Files of at most 512 bytes, a longer write failing (SIGXFSZ ignored): the values files
  // fit, a screenshot does not.
  editor_ = std::make_unique<Child>(
      std::vector<std::string>{"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --scale 1",
                               program_.string()},
      dir_);
  std::string window = test_support::find_window();
  ASSERT_FALSE(window.empty()) << errors();
  test_support::focus_window(window);
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");
  key("ctrl+F5");
  EXPECT_TRUE(wait_until([&] { return errors().find("screenshot") != std::string::npos; }))
      << errors();
  EXPECT_EQ(close(window), 1) << errors();
  const std::string values = "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n";
  EXPECT_EQ(output(), values);
  EXPECT_NE(test_support::read_file(dir_ / "state" / "morlevan" / "last-values").find(values),
            std::string::npos)
      << errors();
  EXPECT_FALSE(fs::exists(dir_ / "morlevan-0001.png"));
}

// The window sends the X server only the rows of the picture that changed:
// after a key changes the picture, what the X server shows is still the
// whole new picture scaled, at an exact multiple (640 x 400) and between
// multiples (960 x 720). The bobs stand still (no speeds), so the picture
// stands once the key's change is drawn.
struct ShownSizeCase {
  std::vector<std::string> args;
  int width, height;
};

void PrintTo(const ShownSizeCase& c, std::ostream* out) {
  for (const std::string& arg : c.args) *out << arg << ' ';
  *out << "(" << c.width << "x" << c.height << ")";
}

class WindowShowsChanges : public WindowAdditions,
                           public ::testing::WithParamInterface<ShownSizeCase> {};

TEST_P(WindowShowsChanges, TheServerHoldsTheWholeNewPictureAfterAChange) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::vector<std::string> args = GetParam().args;
  for (const char* a : {"--values", "90,0,90,0,0,10,0,10,0,0,0,0,15", "--dump-frames", "frames"})
    args.push_back(a);
  std::string window = open(args);
  ASSERT_FALSE(window.empty()) << errors();
  std::this_thread::sleep_for(300ms);
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 91"),
            "Morlevan \u2014 x start 1: 91");
  std::this_thread::sleep_for(500ms);
  std::optional<Shot> shown = shot(window);
  int last = frames_in(dir_ / "frames") - 2;  // the frame before the one being written
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->width, GetParam().width);
  ASSERT_EQ(shown->height, GetParam().height);
  ASSERT_GT(last, 0);
  std::optional<std::vector<unsigned char>> rgb = read_png_rgb(frame_file(dir_ / "frames", last));
  ASSERT_TRUE(rgb.has_value());
  std::vector<std::uint32_t> picture(320 * 200);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint32_t>((*rgb)[i * 3] << 16 | (*rgb)[i * 3 + 1] << 8 |
                                            (*rgb)[i * 3 + 2]);
  host::SharpScaler scaler;
  scaler.resize(shown->width, shown->height);
  std::vector<std::uint32_t> expected(shown->pixels.size());
  scaler.scale(picture.data(), expected.data(), shown->width);
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) wrong += shown->pixels[i] != expected[i];
  EXPECT_EQ(wrong, 0) << "of " << expected.size() << " pixels, frame " << last;
  ASSERT_EQ(close(window), 0) << errors();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowShowsChanges,
                         ::testing::Values(ShownSizeCase{{"--scale", "2", "--no-aspect"}, 640, 400},
                                           ShownSizeCase{{"--scale", "3"}, 960, 720}),
                         [](const ::testing::TestParamInfo<ShownSizeCase>& param_info) {
                           return std::to_string(param_info.param.width) + "x" +
                                  std::to_string(param_info.param.height);
                         });

// A window property as xprop reads it: its type and its bytes.
struct XProperty {
  std::string type;
  std::string bytes;
  bool operator==(const XProperty&) const = default;
};

void PrintTo(const XProperty& p, std::ostream* out) {
  *out << p.type << " \"";
  for (unsigned char c : p.bytes) {
    if (c >= 0x20 && c < 0x7F) {
      *out << c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      *out << hex;
    }
  }
  *out << '"';
}

// The property `name` of `window`, its bytes read as hexadecimal ("NAME(TYPE) = 0x4d, 0x6f"),
// so that no locale of xprop's changes them; empty when the window has none.
XProperty property_of(const std::string& window, const std::string& name) {
  std::string line =
      command_output("xprop -id " + window + " -f " + name + " 8x " + name + " 2>/dev/null");
  XProperty p;
  std::size_t open = line.find('('), close = line.find(") = ");
  if (line.rfind(name + "(", 0) != 0 || close == std::string::npos) return p;
  p.type = line.substr(open + 1, close - open - 1);
  for (std::size_t at = line.find("0x", close); at != std::string::npos;
       at = line.find("0x", at + 2))
    p.bytes += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
  return p;
}

// Under a real window manager (openbox) the title reads as written: _NET_WM_NAME holds it in
// UTF-8, the window manager shows that (_NET_WM_VISIBLE_NAME, its title bar's text), and
// WM_NAME, which clients read as Latin-1, holds it with a plain dash, from the window's first
// title through a change to the closing screen's.
TEST_F(WindowAdditions, UnderAWindowManagerTheTitleIsUtf8AndWmNameHasAPlainDash) {
  if (!on_path("openbox") || !on_path("xprop")) GTEST_SKIP() << "openbox or xprop missing";
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  test_support::WindowManager openbox(x_server_->display());
  ASSERT_TRUE(openbox.holds_screen()) << "openbox did not take the screen";
  std::string window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  struct Shown {
    const char* key;  // pressed first, if any
    std::string title, latin1;
  };
  for (const Shown& shown :
       {Shown{nullptr, "Morlevan \u2014 x start 1: 0", "Morlevan - x start 1: 0"},
        Shown{"Right", "Morlevan \u2014 x start 1: 1", "Morlevan - x start 1: 1"},
        Shown{"Escape", "Morlevan", "Morlevan"}}) {
    if (shown.key) key(shown.key);
    const XProperty utf8{"UTF8_STRING", shown.title};
    EXPECT_TRUE(wait_until([&] { return property_of(window, "_NET_WM_NAME") == utf8; }))
        << ::testing::PrintToString(property_of(window, "_NET_WM_NAME"));
    EXPECT_EQ(property_of(window, "WM_NAME"), (XProperty{"STRING", shown.latin1}));
    EXPECT_TRUE(wait_until([&] { return property_of(window, "_NET_WM_VISIBLE_NAME") == utf8; }))
        << ::testing::PrintToString(property_of(window, "_NET_WM_VISIBLE_NAME"));
  }
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
}

// Alt+Enter twice, as a person presses it, with and without a window manager (a kiosk, a VNC
// desktop): after every change of size the window shows the whole closing screen, scaled to
// fit it, as the headless run draws it, and window.conf keeps the size out of fullscreen.
struct FullscreenCase {
  const char* name;
  bool window_manager;
  const char* kept;  // window.conf before the run, if any
  bool starts_fullscreen;
  int width, height;  // out of fullscreen
  int x, y;           // where the window is then, without a window manager
};

void PrintTo(const FullscreenCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowFullscreenAndBack : public WindowAdditions,
                                public ::testing::WithParamInterface<FullscreenCase> {
 protected:
  // Alt+Enter at a person's pace: each key held for a while, the next pressed after it.
  void alt_enter() {
    command_output("xdotool keydown alt");
    std::this_thread::sleep_for(60ms);
    command_output("xdotool keydown Return");
    std::this_thread::sleep_for(50ms);
    command_output("xdotool keyup Return");
    std::this_thread::sleep_for(70ms);
    command_output("xdotool keyup alt");
  }
};

// The closing screen as the headless run draws it, scaled as the window shows it at w x h:
// 4:3 in the middle, black around it.
std::vector<std::uint32_t> shown_at(const std::vector<std::uint32_t>& picture, int w, int h) {
  host::PictureRect r = host::picture_rect(w, h, true, {w, h});
  host::SharpScaler scaler;
  scaler.resize(r.w, r.h);
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(w) * h, 0);
  scaler.scale(picture.data(), shown.data() + static_cast<std::size_t>(r.y) * w + r.x, w);
  return shown;
}

TEST_P(WindowFullscreenAndBack, ThePictureFitsTheWindowAfterEveryChangeAndItsSizeIsKept) {
  const FullscreenCase& c = GetParam();
  if (c.window_manager && !on_path("openbox")) GTEST_SKIP() << "openbox missing";
  HeadlessRun reference(program_,
                        {"--frames", "40", "--keys", "10:esc", "--dump-frames", "frames"});
  ASSERT_EQ(reference.code(), 0);
  std::optional<std::vector<unsigned char>> rgb =
      read_png_rgb(frame_file(reference.dir() / "frames", 40));
  ASSERT_TRUE(rgb.has_value());
  std::vector<std::uint32_t> closing(320 * 200);
  for (std::size_t i = 0; i < closing.size(); ++i)
    closing[i] = static_cast<std::uint32_t>((*rgb)[i * 3] << 16 | (*rgb)[i * 3 + 1] << 8 |
                                            (*rgb)[i * 3 + 2]);

  ASSERT_TRUE(start_x_server("1280x800x24")) << "Xvfb did not start";
  std::optional<test_support::WindowManager> openbox;
  if (c.window_manager) {
    openbox.emplace(x_server_->display());
    ASSERT_TRUE(openbox->holds_screen()) << "openbox did not take the screen";
  }
  fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  if (c.kept) {
    fs::create_directories(conf.parent_path());
    std::ofstream(conf) << c.kept;
  }
  std::string window = open({});
  ASSERT_FALSE(window.empty()) << errors();
  key("Escape");
  ASSERT_EQ(wait_for_title(window, "Morlevan"), "Morlevan");

  bool full = c.starts_fullscreen;
  std::optional<Geometry> windowed;
  for (int change = 0; change <= 2; ++change) {
    if (change > 0) {
      alt_enter();
      full = !full;
    }
    const int w = full ? 1280 : c.width, h = full ? 800 : c.height;
    EXPECT_TRUE(wait_until([&] {
      Geometry g = geometry_of(window);
      return g.width == w && g.height == h;
    })) << "change "
        << change << ": the window is not " << w << "x" << h;
    // Out of fullscreen the window is back where it was: where a window manager put it, or
    // without one where it opened.
    if (!full) {
      Geometry g = geometry_of(window);
      if (!windowed) windowed = c.window_manager ? g : Geometry{c.x, c.y, c.width, c.height};
      EXPECT_EQ(g.x, windowed->x) << "change " << change;
      EXPECT_EQ(g.y, windowed->y) << "change " << change;
    }
    const std::vector<std::uint32_t> expected = shown_at(closing, w, h);
    // The window's own words on the closing screen stand in its free rows 134 to 179: those
    // rows are left out, and hold the words.
    const host::PictureRect r = host::picture_rect(w, h, true, {w, h});
    const int band_top = r.y + 134 * r.h / 200, band_bottom = r.y + 180 * r.h / 200;
    auto differ = [&](const Shot& s) {
      int wrong = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const int y = static_cast<int>(i) / w;
        if (y < band_top || y >= band_bottom) wrong += s.pixels[i] != expected[i];
      }
      return wrong;
    };
    std::optional<Shot> shown;
    EXPECT_TRUE(wait_until([&] {
      shown = shot(window);
      return shown && shown->width == w && shown->height == h && differ(*shown) == 0 &&
             shown->count(kMarkedColour, 0, band_top, w, band_bottom) > 0;
    })) << "change "
        << change << ": the window (" << (shown ? shown->width : 0) << "x"
        << (shown ? shown->height : 0) << ") does not show the closing screen fitted to " << w
        << "x" << h;
    if (shown && shown->width == w && shown->height == h) {
      EXPECT_EQ(differ(*shown), 0)
          << "change " << change << ": of " << expected.size() << " pixels";
    }
  }
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), "values: 0,0,0,0,10,10,10,10,1,2,3,4,15\n");
  const std::string kept = test_support::read_file(conf);
  const std::string size =
      "width " + std::to_string(c.width) + "\nheight " + std::to_string(c.height) + "\n";
  EXPECT_NE(kept.find(size), std::string::npos) << kept;
  if (!c.window_manager) {
    EXPECT_NE(kept.find(size + "x " + std::to_string(c.x) + "\ny " + std::to_string(c.y) + "\n"),
              std::string::npos)
        << kept;
  }
  EXPECT_NE(kept.find(full ? "fullscreen 1\n" : "fullscreen 0\n"), std::string::npos) << kept;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowFullscreenAndBack,
    ::testing::Values(FullscreenCase{"BareX", false, nullptr, false, 960, 720, 160, 40},
                      FullscreenCase{"BareXStartingInFullscreen", false,
                                     "width 640\nheight 480\nfullscreen 1\n", true, 640, 480, 320,
                                     160},
                      FullscreenCase{"Openbox", true, nullptr, false, 960, 720, 0, 0}),
    [](const ::testing::TestParamInfo<FullscreenCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Another client destroys the window (xdotool windowclose), while the editor runs or while it
// is paused, with the window focused or with the focus and the pointer on another window (when
// nothing more is asked of the window, only the server's word that it is destroyed tells), or
// destroys the frame it was put in: the run ends as when the user closes the window, with code
// 0, the recording under way saved, the window's settings and the last values kept, and no X
// error.
struct GoneCase {
  const char* name;
  bool paused;
  bool focus_elsewhere;
  bool in_a_frame;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowDestroyedByAnotherClient : public WindowAdditions,
                                       public ::testing::WithParamInterface<GoneCase> {};

TEST_P(WindowDestroyedByAnotherClient, EndsAsClosingItDoes) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1"});
  ASSERT_FALSE(window.empty()) << errors();
  command_output("xdotool windowmove " + window + " 0 0 mousemove 100 100");
  key("Right");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1"), "Morlevan \u2014 x start 1: 1");
  key("ctrl+shift+F5");
  ASSERT_TRUE(wait_until([&] {
    return errors().find("recording " + in_dir("morlevan-0001.gif")) != std::string::npos;
  })) << errors();
  std::this_thread::sleep_for(500ms);
  if (GetParam().paused) {
    key("Pause");
    ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 1 \u2014 paused"),
              "Morlevan \u2014 x start 1: 1 \u2014 paused");
  }
  std::unique_ptr<Child> other;
  if (GetParam().focus_elsewhere) {
    other = std::make_unique<Child>(
        std::vector<std::string>{program_.string(), "--scale", "1", "--no-config"}, dir_,
        "stdout-2.txt", "stderr-2.txt");
    std::string second = other_window(window);
    ASSERT_FALSE(second.empty());
    command_output("xdotool windowmove " + second + " 600 400 windowfocus --sync " + second +
                   " mousemove 700 500");
  }
  // The "paused" notice has gone: nothing more is drawn while paused.
  std::this_thread::sleep_for(GetParam().paused ? 2500ms : 300ms);
  if (GetParam().in_a_frame) {
    ASSERT_TRUE(destroy_in_a_frame(x_server_->display(), std::stoul(window)));
  } else {
    command_output("xdotool windowclose " + window);
  }
  std::optional<int> code = editor_->wait_for_exit(10000ms);
  ASSERT_TRUE(code.has_value()) << "the window is gone but the program runs on";
  EXPECT_EQ(*code, 0) << errors();
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
  EXPECT_EQ(errors(), "morlevan: recording " + in_dir("morlevan-0001.gif") +
                          " (Ctrl+Alt+F5 or Ctrl+Shift+F5 stops it)\n"
                          "morlevan: recording saved as " +
                          in_dir("morlevan-0001.gif") + "\n");
  EXPECT_FALSE(read_gif(dir_ / "morlevan-0001.gif").empty());
  EXPECT_NE(test_support::read_file(dir_ / "config" / "morlevan" / "window.conf")
                .find("width 320\nheight 240\n"),
            std::string::npos);
  EXPECT_NE(test_support::read_file(dir_ / "state" / "morlevan" / "last-values")
                .find("values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(States, WindowDestroyedByAnotherClient,
                         ::testing::Values(GoneCase{"Running", false, false, false},
                                           GoneCase{"Paused", true, false, false},
                                           GoneCase{"PausedWithTheFocusElsewhere", true, true,
                                                    false},
                                           GoneCase{"InAFrame", false, false, true}),
                         [](const ::testing::TestParamInfo<GoneCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Two programs in one folder, recording at the same time: each name is claimed when the
// recording starts, so the second records under the next number and neither is lost.
TEST_F(WindowAdditions, TwoWindowsInOneFolderRecordUnderTwoNames) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string first = open({"--scale", "1", "--no-config"});
  ASSERT_FALSE(first.empty()) << errors();
  Child other({program_.string(), "--scale", "1", "--no-config"}, dir_, "stdout-2.txt",
              "stderr-2.txt");
  std::string second = other_window(first);
  ASSERT_FALSE(second.empty());
  auto other_errors = [&] { return test_support::read_file(dir_ / "stderr-2.txt"); };
  for (const std::string& window : {first, second}) {
    test_support::focus_window(window);
    key("ctrl+shift+F5");
  }
  ASSERT_TRUE(wait_until([&] {
    return errors().find("recording " + in_dir("morlevan-")) != std::string::npos &&
           other_errors().find("recording " + in_dir("morlevan-")) != std::string::npos;
  })) << errors()
      << other_errors();
  std::this_thread::sleep_for(500ms);
  for (const std::string& window : {first, second}) {
    test_support::focus_window(window);
    key("ctrl+shift+F5");
  }
  ASSERT_TRUE(wait_until([&] {
    return errors().find("recording saved as") != std::string::npos &&
           other_errors().find("recording saved as") != std::string::npos;
  })) << errors()
      << other_errors();
  EXPECT_NE(errors().find("morlevan: recording saved as " + in_dir("morlevan-0001.gif") + "\n"),
            std::string::npos)
      << errors();
  EXPECT_NE(
      other_errors().find("morlevan: recording saved as " + in_dir("morlevan-0002.gif") + "\n"),
      std::string::npos)
      << other_errors();
  EXPECT_FALSE(read_gif(dir_ / "morlevan-0001.gif").empty());
  EXPECT_FALSE(read_gif(dir_ / "morlevan-0002.gif").empty());
  ASSERT_EQ(close(first), 0) << errors();
  close_window(x_server_->display(), std::stoul(second));
  EXPECT_EQ(other.wait_for_exit(10000ms), 0) << other_errors();
}

// F3's loop GIF, case by case: the window's options, what the same loop is typed by hand
// with, and what the notice says of it.
struct LoopGifCase {
  const char* name;
  std::vector<std::string> window_args;
  std::vector<std::string> command_args;  // besides --headless --no-config --loop ...
  const char* start_values;
  const char* shown_values;  // after typing 360 into x start 1
  const char* length;        // PC frames and seconds at 70.086 Hz
  int width, height;
};

void PrintTo(const LoopGifCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowLoopGif : public WindowAdditions, public ::testing::WithParamInterface<LoopGifCase> {
 protected:
  // The GIF's logical screen size, from its header.
  static std::pair<int, int> gif_size(const std::string& bytes) {
    if (bytes.size() < 10) return {0, 0};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return {byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
  }
  // The files of the run's folder whose names hold "morlevan-": the numbered ones, and any
  // temporary file beside them.
  std::vector<std::string> numbered_files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().find("morlevan-") != std::string::npos)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// F3 right behind a typed value (hundreds of presses still queued) saves the loop of the
// value typed: the next numbered GIF (a file of that name already there stays as it was),
// byte for byte the GIF of the command typed by hand with the values the column shows, in
// the window's shape at the export scale; the notice names its path, frames and seconds.
TEST_P(WindowLoopGif, F3SavesTheLoopOfTheShownValuesAsTheHeadlessCommandDoes) {
  const LoopGifCase& c = GetParam();
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::ofstream(dir_ / "morlevan-0001.gif") << "a file of the user's";
  std::vector<std::string> args{"--scale", "1", "--no-config", "--values", c.start_values};
  args.insert(args.end(), c.window_args.begin(), c.window_args.end());
  std::string window = open(args);
  ASSERT_FALSE(window.empty()) << errors();
  // In one burst, so that F3 comes while the typed value's presses are still queued.
  command_output("xdotool key --delay 1 3 6 0 Return F3");
  const std::string saved =
      "morlevan: loop GIF saved as " + in_dir("morlevan-0002.gif") + ": " + c.length + "\n";
  ASSERT_TRUE(wait_until([&] { return errors().find(saved) != std::string::npos; }, 20000ms))
      << errors();
  EXPECT_NE(errors().find("morlevan: making the loop GIF (" + std::to_string(c.width) + "x" +
                          std::to_string(c.height) + ", "),
            std::string::npos)
      << errors();
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_EQ(output(), std::string("values: ") + c.shown_values + "\n");
  EXPECT_EQ(test_support::read_file(dir_ / "morlevan-0001.gif"), "a file of the user's");
  EXPECT_EQ(numbered_files(), (std::vector<std::string>{"morlevan-0001.gif", "morlevan-0002.gif"}));

  std::vector<std::string> command{"--loop",   "--effect-only", "--gif",
                                   "loop.gif", "--values",      c.shown_values};
  command.insert(command.end(), c.command_args.begin(), c.command_args.end());
  HeadlessRun by_hand(program_, command);
  ASSERT_EQ(by_hand.code(), 0);
  const std::string expected = test_support::read_file(by_hand.dir() / "loop.gif");
  const std::string made = test_support::read_file(dir_ / "morlevan-0002.gif");
  EXPECT_EQ(gif_size(made), std::make_pair(c.width, c.height));
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(made == expected) << "the loop GIF's " << made.size()
                                << " bytes are not the command's " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowLoopGif,
                         ::testing::Values(LoopGifCase{"FourByThreeAtTheDefaultScale",
                                                       {},
                                                       {"--export-scale", "2"},
                                                       kBobsAtTheRight,
                                                       "360,0,90,0,0,10,0,10,0,2,0,4,15",
                                                       "180 PC frames, 2.57 s",
                                                       640,
                                                       480},
                                           // An odd period (45 frames) loops twice.
                                           LoopGifCase{"SquarePixelsAtTheExportScaleGiven",
                                                       {"--no-aspect", "--export-scale", "1"},
                                                       {"--no-aspect", "--export-scale", "1"},
                                                       "90,0,90,0,0,10,0,10,0,8,0,0,15",
                                                       "360,0,90,0,0,10,0,10,0,8,0,0,15",
                                                       "90 PC frames, 1.28 s",
                                                       320,
                                                       200}),
                         [](const ::testing::TestParamInfo<LoopGifCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// While a loop is being made (a large one: 100 bobs at 8 times) the editing goes on, and a
// second F3 is refused with a notice; closing the window waits for the loop, which is saved.
TEST_F(WindowLoopGif, F3WhileOneIsBeingMadeIsRefusedAndTheEditingGoesOn) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--no-config", "--export-scale", "8", "--values",
                             "90,0,90,0,0,10,0,10,1,2,3,4,100"});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 90"),
            "Morlevan \u2014 x start 1: 90");
  command_output("xdotool key --delay 60 F3 F3 Right");
  const std::string refused = "morlevan: F3 refused: a loop GIF is being made as " +
                              in_dir("morlevan-0001.gif") + "; press F3 again once it is saved\n";
  ASSERT_TRUE(wait_until([&] { return errors().find(refused) != std::string::npos; })) << errors();
  EXPECT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 91"),
            "Morlevan \u2014 x start 1: 91");
  // The loop is still being made while the editor took the key.
  EXPECT_EQ(errors().find("loop GIF saved as"), std::string::npos) << errors();
  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(errors().find("morlevan: loop GIF saved as " + in_dir("morlevan-0001.gif") +
                          ": 360 PC frames, 5.14 s\n"),
            std::string::npos)
      << errors();
  EXPECT_EQ(numbered_files(), std::vector<std::string>{"morlevan-0001.gif"});
  EXPECT_EQ(gif_size(test_support::read_file(dir_ / "morlevan-0001.gif")),
            std::make_pair(2560, 1920));
}

// A loop whose headless run fails (its drive lost the font since the window started) says
// what failed, leaves no file, and the run ends with code 1; a loop under way when the run
// fails (its X server ends) is ended with it and leaves no file.
TEST_F(WindowLoopGif, AFailedLoopSaysWhatFailedAndLeavesNoFile) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  const fs::path drive = dir_ / "drive";
  fs::create_directory(drive);
  fs::copy_file(font_, drive / "morlevan.fnt");
  std::string window = open({"--scale", "1", "--no-config", "--drive", "drive"});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  fs::remove(drive / "morlevan.fnt");
  key("F3");
  const std::string failed = "morlevan: cannot save the loop GIF as " +
                             in_dir("morlevan-0001.gif") +
                             ": the headless run exited with code 1: morlevan.fnt: No such file "
                             "or directory (looked for in " +
                             in_dir("drive") + ")";
  ASSERT_TRUE(wait_until([&] { return errors().find(failed) != std::string::npos; })) << errors();
  EXPECT_EQ(numbered_files(), std::vector<std::string>{});
  EXPECT_EQ(close(window), 1) << errors();

  editor_.reset();
  fs::remove(dir_ / "stderr.txt");
  window = open({"--scale", "1", "--no-config", "--export-scale", "8", "--values",
                 "90,0,90,0,0,10,0,10,1,2,3,4,100"});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 90"),
            "Morlevan \u2014 x start 1: 90");
  key("F3");
  ASSERT_TRUE(wait_until([&] { return errors().find("making the loop GIF") != std::string::npos; }))
      << errors();
  x_server_->end(SIGKILL);
  EXPECT_EQ(editor_->wait_for_exit(10000ms), 1) << errors();
  EXPECT_NE(errors().find("morlevan: the loop GIF was not saved as " + in_dir("morlevan-0001.gif") +
                          ": the run failed\n"),
            std::string::npos)
      << errors();
  EXPECT_EQ(numbered_files(), std::vector<std::string>{});
}

// A recording's name is claimed while it runs (the empty file is there); a recording that
// is dropped leaves no file: one stopped before its first frame (started and stopped while
// paused), and one under way when the run fails (its X server ends).
TEST_F(WindowAdditions, ARecordingDroppedLeavesNoFileBehind) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "1", "--no-config"});
  ASSERT_FALSE(window.empty()) << errors();
  fs::path gif = dir_ / "morlevan-0001.gif";
  key("Pause");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0 \u2014 paused"),
            "Morlevan \u2014 x start 1: 0 \u2014 paused");
  key("ctrl+shift+F5");
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  EXPECT_EQ(fs::file_size(gif), 0u);
  key("ctrl+shift+F5");
  ASSERT_TRUE(wait_until([&] {
    return errors().find("stopped before its first frame") != std::string::npos;
  })) << errors();
  EXPECT_FALSE(fs::exists(gif));
  // A file asked for and not written: the run ends with code 1.
  EXPECT_EQ(close(window), 1) << errors();

  editor_.reset();
  fs::remove(dir_ / "stderr.txt");
  window = open({"--scale", "1", "--no-config"});
  ASSERT_FALSE(window.empty()) << errors();
  key("ctrl+shift+F5");
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  std::this_thread::sleep_for(300ms);
  x_server_->end(SIGKILL);
  EXPECT_EQ(editor_->wait_for_exit(10000ms), 1) << errors();
  EXPECT_NE(errors().find("morlevan: the run failed, so its recording was not saved as " +
                          in_dir("morlevan-0001.gif") + "\n"),
            std::string::npos)
      << errors();
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind("morlevan-", 0) == 0)
      left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "the recording left files";
}

// The window keeps between the picture at 1x and the screen: a kept 1x1 opens at 320 x 240,
// window managers are told of both sizes, and another client's 16000 x 16000 (which would take
// a gigabyte of picture) is taken back to the screen's 1024 x 768, the picture drawn there, the
// process's memory as it was.
TEST_F(WindowAdditions, StaysBetweenThePictureAtOneTimesAndTheScreen) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  fs::create_directories(conf.parent_path());
  std::ofstream(conf) << "width 1\nheight 1\nfullscreen 0\n";
  std::string window = open({"--values", kBobsAtTheRight});
  ASSERT_FALSE(window.empty()) << errors();
  Geometry opened = geometry_of(window);
  EXPECT_EQ(opened.width, 320);
  EXPECT_EQ(opened.height, 240);
  // A window manager is told so too.
  EXPECT_EQ(size_limits(x_server_->display(), std::stoul(window)),
            (std::vector<int>{320, 240, 1024, 768}));
  std::this_thread::sleep_for(300ms);
  long before = peak_memory_kb(editor_->pid());
  ASSERT_GT(before, 0);

  command_output("xdotool windowmove " + window + " 0 0 windowsize " + window + " 16000 16000");
  bool taken_back = wait_until([&] {
    Geometry g = geometry_of(window);
    return g.width == 1024 && g.height == 768;
  });
  EXPECT_TRUE(taken_back) << "the window stays at " << geometry_of(window).width << "x"
                          << geometry_of(window).height;
  std::this_thread::sleep_for(500ms);  // some frames drawn at the size it has
  long after = peak_memory_kb(editor_->pid());
  EXPECT_LT(after - before, 128 * 1024) << "from " << before << " kB to " << after << " kB";
  ASSERT_TRUE(taken_back);
  // The picture is drawn over the whole new size: the column's digits at the left, the bobs
  // in the right half.
  std::optional<Shot> shown;
  ASSERT_TRUE(wait_until([&] {
    shown = shot(window);
    return shown && shown->width == 1024 && 40 * 768 - shown->count(0, 0, 0, 40, 768) > 2000 &&
           512 * 768 - shown->count(0, 512, 0, 1024, 768) > 2000;
  }));

  ASSERT_EQ(close(window), 0) << errors();
  EXPECT_NE(test_support::read_file(conf).find("width 1024\nheight 768\n"), std::string::npos)
      << test_support::read_file(conf);
  EXPECT_EQ(errors(), "");
}

// The program copied into a folder of its own without its window module: a
// headless run there works and loads no SDL or X library (the dynamic
// loader's own list of what it loads says so); a window run names the missing
// module in one line and ends with code 2. Needs no X server.
// The names beside the column in a shot of a window at --scale 2 (640 x 480): the help is on.
int name_pixels(const Shot& s) {
  return s.count(kNameColour, 48, 0, s.width / 2, s.height / 2);
}

// On a first start (no settings kept yet, and every start under --no-config) the help shows
// until the first key; a key that is the help's own hides it, and does not show it again.
TEST_F(WindowAdditions, AFirstStartShowsTheHelpUntilTheFirstKey) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  const fs::path conf = dir_ / "config" / "morlevan" / "window.conf";
  std::optional<Shot> s;
  auto names_become = [&](const std::string& window, bool shown) {
    return wait_until([&] {
      s = shot(window);
      return s && (name_pixels(*s) > 200) == shown;
    });
  };
  struct Start {
    std::vector<std::string> args;
    const char* first_key;
    bool help;
  };
  const Start starts[] = {
      {{"--scale", "2"}, "Down", true},                 // no window.conf yet
      {{"--scale", "2"}, "Down", false},                // the one the first run wrote
      {{"--scale", "2", "--no-config"}, "Down", true},  // never read
      {{"--scale", "2", "--no-config"}, "F1", true},    // the help's own key hides it
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(testing::Message() << start.args.back() << ", then " << start.first_key);
    const bool kept_before = fs::exists(conf);
    std::string window = open(start.args);
    ASSERT_FALSE(window.empty()) << errors();
    ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"),
              "Morlevan \u2014 x start 1: 0");
    if (start.help) {
      ASSERT_TRUE(names_become(window, true)) << "kept before: " << kept_before;
      std::this_thread::sleep_for(500ms);
      ASSERT_TRUE(names_become(window, true)) << "the help stays until a key";
    } else {
      std::this_thread::sleep_for(500ms);
      s = shot(window);
      ASSERT_TRUE(s);
      EXPECT_EQ(name_pixels(*s), 0) << "no help once the settings are kept";
    }
    key(start.first_key);
    EXPECT_TRUE(names_become(window, false));
    std::this_thread::sleep_for(300ms);
    s = shot(window);
    ASSERT_TRUE(s);
    EXPECT_EQ(name_pixels(*s), 0) << "gone for good";
    ASSERT_EQ(close(window), 0) << errors();
  }
}

// The closing screen's overlay says that a further Escape closes; the picture the editor
// shows, as Ctrl+F5 and the dumped frames have it, holds none of it: the closing screen's
// rows 134 to 179 are black there.
TEST_F(WindowAdditions, TheClosingScreenSaysEscapeAgainClosesInTheWindowOnly) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--no-config", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  std::optional<Shot> before = shot(window);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->count(kMarkedColour, 0, 134 * 480 / 200, 640, 180 * 480 / 200), 0);
  key("Escape");
  ASSERT_EQ(wait_for_title(window, "Morlevan"), "Morlevan");
  std::optional<Shot> closing;
  ASSERT_TRUE(wait_until([&] {
    closing = shot(window);
    return closing && closing->count(kMarkedColour, 0, 0, 640, 480) > 0;
  }));
  const int in_band = closing->count(kMarkedColour, 0, 134 * 480 / 200, 640, 180 * 480 / 200);
  EXPECT_GT(in_band, 300) << "the words, in the free rows";
  EXPECT_EQ(closing->count(kMarkedColour, 0, 0, 640, 480), in_band) << "and nowhere else";
  std::this_thread::sleep_for(100ms);
  key("ctrl+F5");
  const fs::path screenshot = dir_ / "morlevan-0001.png";
  ASSERT_TRUE(wait_until([&] { return fs::exists(screenshot); })) << errors();
  std::this_thread::sleep_for(200ms);
  key("Escape");
  ASSERT_EQ(editor_->wait_for_exit(10000ms), 0) << errors();

  // Black in the band, in the screenshot (at the export scale) and in the last frame dumped.
  auto band_is_black = [](const test_support::PngPicture& png) {
    for (int y = 134 * png.height / 200; y < 180 * png.height / 200; ++y)
      for (int x = 0; x < png.width * 3; ++x)
        if (png.rgb[static_cast<std::size_t>(y) * png.width * 3 + x] != 0) return false;
    return true;
  };
  std::optional<test_support::PngPicture> saved = test_support::read_png(screenshot);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(band_is_black(*saved));
  std::optional<test_support::PngPicture> last =
      test_support::read_png(frame_file(dir_ / "frames", frames_in(dir_ / "frames") - 1));
  ASSERT_TRUE(last);
  EXPECT_TRUE(band_is_black(*last));
}

constexpr std::uint32_t kRecordingColour = 0xFF5050;  // REC and its time

// While a recording runs the window shows REC and the wall time since its start in the
// bottom left corner; the recording's frames are those dumped, without it.
TEST_F(WindowAdditions, ARecordingShowsRecAndItsTimeInTheWindowNeverInTheRecording) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--no-config", "--dump-frames", "frames"});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 0"), "Morlevan \u2014 x start 1: 0");
  auto rec_pixels = [](const Shot& s) {
    return s.count(kRecordingColour, 0, s.height * 3 / 4, s.width / 4, s.height);
  };
  key("ctrl+shift+F5");
  std::optional<Shot> early, later;
  ASSERT_TRUE(wait_until([&] {
    early = shot(window);
    return early && rec_pixels(*early) > 50;
  })) << errors();
  EXPECT_EQ(early->count(kRecordingColour, 0, 0, 640, 480), rec_pixels(*early)) << "the corner";
  std::this_thread::sleep_for(2200ms);
  later = shot(window);
  ASSERT_TRUE(later);
  EXPECT_GT(rec_pixels(*later), 50);
  // The seconds went on: another time is shown.
  auto corner = [](const Shot& s) {
    std::vector<bool> lit;
    for (int y = s.height * 3 / 4; y < s.height; ++y)
      for (int x = 0; x < s.width / 4; ++x) lit.push_back(s.at(x, y) == kRecordingColour);
    return lit;
  };
  EXPECT_NE(corner(*early), corner(*later));
  key("ctrl+shift+F5");
  const fs::path gif = dir_ / "morlevan-0001.gif";
  ASSERT_TRUE(wait_until([&] { return fs::exists(gif); })) << errors();
  std::optional<Shot> after;
  EXPECT_TRUE(wait_until([&] {
    after = shot(window);
    return after && rec_pixels(*after) == 0;
  })) << "REC goes with the recording";
  ASSERT_EQ(close(window), 0) << errors();

  std::vector<GifFrame> recorded = read_gif(gif);
  ASSERT_GE(recorded.size(), 10u);
  EXPECT_TRUE(every_other_frame_dumped(recorded, dir_ / "frames"));
}

// Undo and redo say in the window and on the standard error what they did.
TEST_F(WindowAdditions, UndoAndRedoSayWhatTheyDid) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = open({"--scale", "2", "--no-config", "--values", kBobsAtTheRight});
  ASSERT_FALSE(window.empty()) << errors();
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 x start 1: 90"),
            "Morlevan \u2014 x start 1: 90");
  key("Up");
  std::this_thread::sleep_for(100ms);
  for (const char* k : {"6", "0", "Return"}) {
    key(k);
    std::this_thread::sleep_for(80ms);
  }
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 number of bobs: 60"),
            "Morlevan \u2014 number of bobs: 60");
  std::this_thread::sleep_for(300ms);
  key("ctrl+z");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 number of bobs: 15"),
            "Morlevan \u2014 number of bobs: 15");
  EXPECT_TRUE(wait_until([&] {
    return errors().find("morlevan: undo: number of bobs 60 -> 15\n") != std::string::npos;
  })) << errors();
  // The notice in the window: its box at the top right.
  std::optional<Shot> told = shot(window);
  ASSERT_TRUE(told);
  EXPECT_GT(told->count(kMarkedColour, 320, 0, 640, 60), 200);
  key("ctrl+y");
  ASSERT_EQ(wait_for_title(window, "Morlevan \u2014 number of bobs: 60"),
            "Morlevan \u2014 number of bobs: 60");
  EXPECT_TRUE(wait_until([&] {
    return errors().find("morlevan: redo: number of bobs 15 -> 60\n") != std::string::npos;
  })) << errors();
  key("ctrl+y");
  EXPECT_TRUE(wait_until([&] {
    return errors().find("morlevan: nothing to redo\n") != std::string::npos;
  })) << errors();
  ASSERT_EQ(close(window), 0) << errors();
}

class WithoutWindowModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MORLEVAN_BINARY_DIR) / "morlevan", dir_ / "morlevan");
    fs::copy_file(fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt", dir_ / "morlevan.fnt");
  }
  std::optional<int> run(std::vector<std::string> args) {
    args.insert(args.begin(), (dir_ / "morlevan").string());
    Child child(args, dir_);
    return child.wait_for_exit(60000ms);
  }
  test_support::TempFolder dir_;
};

TEST_F(WithoutWindowModule, AHeadlessRunWorksAndLoadsNoDisplayLibrary) {
  setenv("LD_DEBUG", "libs", 1);
  std::optional<int> code = run({"--headless", "--no-config", "--frames", "3"});
  unsetenv("LD_DEBUG");
  std::string loaded = test_support::read_file(dir_ / "stderr.txt");
  EXPECT_EQ(code, 0) << loaded;
  EXPECT_NE(test_support::read_file(dir_ / "stdout.txt").find("values: "), std::string::npos);
  ASSERT_NE(loaded.find("calling init"), std::string::npos) << "no list of loaded libraries";
  for (const char* library : {"libSDL2", "libX11", "libxcb", "libdbus", "morlevan-window"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded";
}

TEST_F(WithoutWindowModule, AWindowRunNamesTheMissingModuleAndEndsWithCodeTwo) {
  EXPECT_EQ(run({"--no-config", "--frames", "3"}), 2);
  std::string errors = test_support::read_file(dir_ / "stderr.txt");
  EXPECT_NE(errors.find((dir_ / "morlevan-window.so").string() + " is missing"), std::string::npos)
      << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(test_support::read_file(dir_ / "stdout.txt"), "");
}

}  // namespace
