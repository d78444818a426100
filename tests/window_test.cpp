// The program in its window, under a virtual X server (Xvfb): real key events
// (xdotool, through the X server's test extension) move the marker and change
// a value, a screenshot (Ctrl+F5) shows it, and closing the window as a window
// manager does ends the run through the exit sequence with exit code 0. The
// title follows the editor to its closing screen; the window fits on a small
// desktop; an X server without direct rendering gets no OpenGL driver loaded;
// an X server that ends under the window ends the run with code 1 and the
// values line. Skipped where Xvfb, xdotool or the X library is missing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define MORLEVAN_HAVE_XLIB 1
#endif

#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process of ours, ended (if still running) when it goes out of scope.
// Run in `dir`, its output goes to stdout.txt and stderr.txt there; without one,
// its output is dropped.
class Child {
 public:
  Child(std::vector<std::string> argv, const fs::path& dir) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      const char* out = dir.empty() ? "/dev/null" : "stdout.txt";
      const char* err = dir.empty() ? "/dev/null" : "stderr.txt";
      if (!std::freopen(out, "w", stdout) || !std::freopen(err, "w", stderr)) _exit(127);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execvp(raw[0], raw.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void send(int signal) { kill(pid_, signal); }

  // The exit code once the child has ended within `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_ && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        std::this_thread::sleep_for(20ms);
    }
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Output of a short command (xdotool), empty on failure.
std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::optional<std::vector<unsigned char>> read_png_rgb(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  if (image.width != 320 || image.height != 200) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  return rgb;
}

// The column's area, columns 0 to 51 of every row.
std::vector<unsigned char> column_area(const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> area;
  for (int y = 0; y < 200; ++y)
    area.insert(area.end(), rgb.begin() + y * 960, rgb.begin() + y * 960 + 52 * 3);
  return area;
}

#ifdef MORLEVAN_HAVE_XLIB
// Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
// The X library is loaded at run time, so that the tests need it only here.
bool close_window(const std::string& display_name, unsigned long window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  if (x11 == nullptr) return false;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto send =
      reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (open && intern && send && flush && close) {
    if (Display* display = open(display_name.c_str())) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = intern(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = send(display, window, False, NoEventMask, &event) != 0;
      flush(display);
      close(display);
    }
  }
  dlclose(x11);
  return sent;
}
#endif

// A virtual X server on a free display, ended with the test if still running.
class XServer {
 public:
  explicit XServer(const std::string& screen) {
    // The server picks a free display and writes its number to our pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    process_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 screen, "-nolisten", "tcp"},
        fs::path{});
    close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number_ += c;
    }
    close(fds[0]);
  }

  bool started() const { return !number_.empty(); }
  std::string display() const { return ":" + number_; }

  // Ends the server with `signal` and waits until it is gone; after a SIGKILL
  // its lock file and socket are left for us to remove.
  void end(int signal) {
    process_->send(signal);
    process_->wait_for_exit(10000ms);
    std::error_code ignored;
    fs::remove("/tmp/.X" + number_ + "-lock", ignored);
    fs::remove("/tmp/.X11-unix/X" + number_, ignored);
  }

 private:
  std::unique_ptr<Child> process_;
  std::string number_;
};

// The program in its own folder (with its font) under a fresh X server.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef MORLEVAN_HAVE_XLIB
    GTEST_SKIP() << "no X library headers";
#else
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW)) {
      dlclose(x11);
    } else {
      GTEST_SKIP() << "no libX11";
    }
#endif
    ASSERT_TRUE(fs::exists(program_) && fs::exists(font_));
    dir_ = test_support::make_temp_dir();
    fs::copy_file(font_, dir_ / "morlevan.fnt");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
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
    return command_output(
        "timeout 10 xdotool search --sync --name '^Morlevan' 2>/dev/null | head -1");
  }

  // Waits (a loaded machine may need some time) for the title to become `expected`; the last seen.
  static std::string wait_for_title(const std::string& window, const std::string& expected) {
    std::string title;
    for (int i = 0; i < 100; ++i) {
      title = command_output("xdotool getwindowname " + window);
      if (title == expected) break;
      std::this_thread::sleep_for(50ms);
    }
    return title;
  }

  std::string output() const {
    return read_file(dir_ / "stdout.txt");
  }
  std::string errors() const {
    return read_file(dir_ / "stderr.txt");
  }

  fs::path program_ = fs::path(MORLEVAN_BINARY_DIR) / "morlevan";
  fs::path font_ = fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";
  fs::path dir_;
  std::unique_ptr<XServer> x_server_;
  std::unique_ptr<Child> editor_;
};

TEST_F(Window, KeysChangeTheEditorAScreenshotShowsItAndClosingEndsWithCodeZero) {
#ifdef MORLEVAN_HAVE_XLIB
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({"--scale", "2"});
  ASSERT_FALSE(window.empty()) << errors();
  command_output("xdotool windowfocus --sync " + window);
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
  fs::path headless = test_support::make_temp_dir();
  fs::copy_file(font_, headless / "morlevan.fnt");
  Child reference({program_.string(), "--headless", "--frames", "60", "--keys", "20:down 30:right",
                   "--dump-frames", "frames"},
                  headless);
  ASSERT_EQ(reference.wait_for_exit(30000ms), 0);
  std::optional<std::vector<unsigned char>> expected = read_png_rgb(headless / "frames/000060.png");
  std::optional<std::vector<unsigned char>> start = read_png_rgb(headless / "frames/000010.png");
  ASSERT_TRUE(expected && start);
  EXPECT_TRUE(column_area(*screenshot) == column_area(*expected));
  EXPECT_FALSE(column_area(*screenshot) == column_area(*start));
  std::error_code ignored;
  fs::remove_all(headless, ignored);
#endif
}

// On the closing screen no parameter is edited, and the title names none.
TEST_F(Window, TheClosingScreensTitleNamesNoParameter) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({"--scale", "1"});
  ASSERT_FALSE(window.empty()) << errors();
  command_output("xdotool windowfocus --sync " + window);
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
  std::string maps = read_file("/proc/" + std::to_string(editor_->pid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libGLX", "libGL.so", "libEGL", "_dri.so", "libLLVM"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  editor_->send(SIGTERM);
  EXPECT_EQ(editor_->wait_for_exit(5000ms), 0) << errors();
}

// The X server ends under the window (it is stopped, or it crashes), with or
// without a SIGTERM to the program at the same moment: the program ends at
// once, with code 1, one message and the values line, and does not hang on
// the dead display.
struct EndedServerCase {
  int server_signal;
  bool also_sigterm;
};

void PrintTo(const EndedServerCase& c, std::ostream* out) {
  *out << (c.server_signal == SIGKILL ? "server killed" : "server stopped")
       << (c.also_sigterm ? ", SIGTERM to the program" : "");
}

class WindowOnEndedServer : public Window, public ::testing::WithParamInterface<EndedServerCase> {};

TEST_P(WindowOnEndedServer, EndsTheRunWithCodeOneAndTheValues) {
  ASSERT_TRUE(start_x_server()) << "Xvfb did not start";
  std::string window = start_editor({});
  ASSERT_FALSE(window.empty()) << errors();
  command_output("xdotool windowfocus --sync " + window);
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
  EXPECT_EQ(output(), "values: 1,0,0,0,10,10,10,10,1,2,3,4,15\n");
  std::string message = errors();
  EXPECT_NE(message.find("morlevan: lost the connection to the display " + x_server_->display()),
            std::string::npos)
      << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, WindowOnEndedServer,
    ::testing::Values(EndedServerCase{SIGTERM, false}, EndedServerCase{SIGKILL, false},
                      EndedServerCase{SIGTERM, true}, EndedServerCase{SIGKILL, true}),
    [](const ::testing::TestParamInfo<EndedServerCase>& param_info) {
      std::string name = param_info.param.server_signal == SIGKILL ? "Killed" : "Stopped";
      return name + (param_info.param.also_sigterm ? "WithSigterm" : "");
    });

}  // namespace
