// The program in its window, under a virtual X server (Xvfb): real key events
// (xdotool, through the X server's test extension) move the marker and change
// a value, a screenshot (Ctrl+F5) shows it, and closing the window as a window
// manager does ends the run through the exit sequence with exit code 0.
// Skipped where Xvfb, xdotool or the X library is missing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
class Child {
 public:
  Child(std::vector<std::string> argv, const fs::path& dir, int keep_fd = -1) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      if (!dir.empty()) {
        if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr))
          _exit(127);
      }
      (void)keep_fd;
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

TEST(Window, KeysChangeTheEditorAScreenshotShowsItAndClosingEndsWithCodeZero) {
#ifndef MORLEVAN_HAVE_XLIB
  GTEST_SKIP() << "no X library headers";
#else
  if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  if (void* x11 = dlopen("libX11.so.6", RTLD_NOW)) {
    dlclose(x11);
  } else {
    GTEST_SKIP() << "no libX11";
  }
  fs::path program = fs::path(MORLEVAN_BINARY_DIR) / "morlevan";
  fs::path font = fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";
  ASSERT_TRUE(fs::exists(program) && fs::exists(font));
  fs::path dir = test_support::make_temp_dir();
  fs::copy_file(font, dir / "morlevan.fnt");

  // The X server picks a free display and writes its number to our pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp"},
             {}, fds[1]);
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  while (poll(&pfd, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);

  Child editor({program.string(), "--scale", "2"}, dir);
  std::string window =
      command_output("timeout 10 xdotool search --sync --name '^Morlevan' 2>/dev/null | head -1");
  ASSERT_FALSE(window.empty()) << read_file(dir / "stderr.txt");
  command_output("xdotool windowfocus --sync " + window);
  std::this_thread::sleep_for(300ms);

  // Down selects the second parameter (y start 1), Right raises it to 1.
  command_output("xdotool key Down");
  std::this_thread::sleep_for(300ms);
  command_output("xdotool key Right");
  // The title follows the editor within a frame; allow a loaded machine some time.
  std::string title;
  for (int i = 0; i < 100; ++i) {
    title = command_output("xdotool getwindowname " + window);
    if (title == "Morlevan \u2014 y start 1: 1") break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(title, "Morlevan \u2014 y start 1: 1");

  command_output("xdotool key ctrl+F5");
  fs::path shot = dir / "morlevan-0001.png";
  for (int i = 0; i < 100 && !fs::exists(shot); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(200ms);
  std::optional<std::vector<unsigned char>> screenshot = read_png_rgb(shot);
  ASSERT_TRUE(screenshot.has_value()) << read_file(dir / "stderr.txt");

  ASSERT_TRUE(close_window(display, std::stoul(window)));
  std::optional<int> code = editor.wait_for_exit(5000ms);
  ASSERT_TRUE(code.has_value()) << "the window was closed but the program runs on";
  EXPECT_EQ(*code, 0) << read_file(dir / "stderr.txt");
  EXPECT_EQ(read_file(dir / "stdout.txt"), "values: 0,1,0,0,10,10,10,10,1,2,3,4,15\n");

  // The screenshot's column is that of a headless run given the same keys,
  // whose pictures the end-to-end tests check against the rules.
  fs::path headless = test_support::make_temp_dir();
  fs::copy_file(font, headless / "morlevan.fnt");
  Child reference({program.string(), "--headless", "--frames", "60", "--keys", "20:down 30:right",
                   "--dump-frames", "frames"},
                  headless);
  ASSERT_EQ(reference.wait_for_exit(30000ms), 0);
  std::optional<std::vector<unsigned char>> expected = read_png_rgb(headless / "frames/000060.png");
  std::optional<std::vector<unsigned char>> start = read_png_rgb(headless / "frames/000010.png");
  ASSERT_TRUE(expected && start);
  EXPECT_TRUE(column_area(*screenshot) == column_area(*expected));
  EXPECT_FALSE(column_area(*screenshot) == column_area(*start));

  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::remove_all(headless, ignored);
#endif
}

}  // namespace
