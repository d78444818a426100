// Figures of the program `morlevan` as a user runs it:
//  - headless speed, frames per wall-clock second, with 15 and with 100 bobs;
//  - peak memory (resident set) of a headless run;
//  - time from spawn to exit of `--headless --frames 0`;
//  - time of the loop GIF a key of the window saves: `--headless --loop --effect-only
//    --export-scale 2 --gif FILE` at the worst case, a period of 360 frames and 100 bobs;
//    and in the window under Xvfb, from F3 to the notice that the file is saved;
//  - headless speed with 100 bobs while dumping every frame or recording the GIF,
//    beside the same run without either, and the GIF's size; the GIF at
//    --export-scale 2 beside the one without it;
//  - CPU use of the window at 70 Hz under Xvfb over 10 seconds, at 640x400 and
//    at 960x720, beside the X server's CPU in the same seconds;
//  - time from start to the first picture in the window;
//  - time from spawn to the window being mapped and to the first bob pixel in it,
//    as the X server holds the window's pixels (polled);
//  - peak memory (VmHWM) and thread count of the window after 3 seconds, under Xvfb;
//  - one bob-set frame of 100 bobs, in this process.
// Beside the headless and export figures stands the reference for a shown
// frame: a plain loop that turns 64,000 colour indices into RGB, in frames per second.
// The program and morlevan.fnt are taken from this benchmark's own folder (the build folder).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <string>
#include <thread>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#define MORLEVAN_HAVE_XLIB 1
#endif

#include "bench/bob_set_frame.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path build_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// A scratch folder with the font, the program's DOS current directory.
fs::path scratch() {
  const fs::path dir = test_support::make_temp_dir("morlevan-bench");
  fs::copy_file(build_dir() / "morlevan.fnt", dir / "morlevan.fnt");
  return dir;
}

// Starts a program in `dir` with its output dropped, or its errors in `err`.
pid_t spawn(std::vector<std::string> argv, const fs::path& dir, const fs::path& err = {}) {
  return test_support::start_process(std::move(argv), dir, "/dev/null",
                                     err.empty() ? "/dev/null" : err.string());
}

std::string values_with_bobs(int bobs) {
  return "0,0,0,0,10,10,10,10,1,2,3,4," + std::to_string(bobs);
}

// Frames per second of a plain loop that turns a frame's 64,000 colour indices into RGB
// through a 256-entry table: what showing or writing every frame costs at the least.
double rgb_loop_frames_per_s() {
  static const double rate = [] {
    std::vector<std::uint8_t> indices(64000);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t table[256];
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101u;
    std::vector<std::uint32_t> rgb(indices.size());
    const int frames = 2000;
    auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      for (std::size_t i = 0; i < indices.size(); ++i) rgb[i] = table[indices[i]];
      benchmark::DoNotOptimize(rgb.data());
      benchmark::ClobberMemory();
    }
    return frames / std::chrono::duration<double>(Clock::now() - start).count();
  }();
  return rate;
}

void Headless(benchmark::State& state) {
  const int bobs = static_cast<int>(state.range(0));
  const int frames = 7000;
  fs::path dir = scratch();
  long peak_kb = 0;
  double total_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t pid = spawn({(build_dir() / "morlevan").string(), "--headless", "--frames",
                       std::to_string(frames), "--values", values_with_bobs(bobs)},
                      dir);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    state.SetIterationTime(s);
    total_s += s;
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["frames_per_s"] =
      benchmark::Counter((frames + 1.0) * static_cast<double>(state.iterations()) / total_s);
  state.counters["times_real_time"] = benchmark::Counter(
      (frames + 1.0) * static_cast<double>(state.iterations()) / total_s / 70.086);
  state.counters["peak_rss_MiB"] = benchmark::Counter(peak_kb / 1024.0);
  state.counters["rgb_loop_frames_per_s"] = benchmark::Counter(rgb_loop_frames_per_s());
  fs::remove_all(dir);
}
BENCHMARK(Headless)->Arg(15)->Arg(100)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);

// Seconds of a headless run of `frames` frames with 100 bobs and `extra`
// arguments; negative if it failed.
double headless_run_s(const fs::path& dir, int frames, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {(build_dir() / "morlevan").string(),
                                   "--headless",
                                   "--frames",
                                   std::to_string(frames),
                                   "--values",
                                   values_with_bobs(100)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto start = Clock::now();
  pid_t pid = spawn(argv, dir);
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// A headless run of 1400 frames with 100 bobs that records the GIF at --export-scale N
// (N = 0: no --export-scale, 320x200), in frames a second beside the same run without it.
void HeadlessScaledGif(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const int frames = 1400;
  fs::path dir = scratch();
  double total_s = 0;
  std::uintmax_t gif_bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {"--gif", "run.gif"};
    if (scale > 0) args.insert(args.end(), {"--export-scale", std::to_string(scale)});
    double s = headless_run_s(dir, frames, args);
    if (s < 0) state.SkipWithError("the run failed");
    gif_bytes = fs::file_size(dir / "run.gif");
    state.SetIterationTime(s);
    total_s += s;
  }
  const double done = (frames + 1.0) * static_cast<double>(state.iterations());
  state.counters["frames_per_s"] = benchmark::Counter(done / total_s);
  state.counters["gif_bytes"] = benchmark::Counter(static_cast<double>(gif_bytes));
  fs::remove_all(dir);
}
BENCHMARK(HeadlessScaledGif)
    ->ArgName("export_scale")
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

// A headless run of 1400 frames with 100 bobs that dumps every frame (0) or
// records the GIF (1), beside the same run without either.
void HeadlessExport(benchmark::State& state) {
  const bool gif = state.range(0) == 1;
  const int frames = 1400;
  fs::path dir = scratch();
  double total_s = 0, reference_s = 0;
  std::uintmax_t gif_bytes = 0;
  for (auto _ : state) {
    fs::remove_all(dir / "frames");
    double plain = headless_run_s(dir, frames, {});
    double s = headless_run_s(dir, frames,
                              gif ? std::vector<std::string>{"--gif", "run.gif"}
                                  : std::vector<std::string>{"--dump-frames", "frames"});
    if (plain < 0 || s < 0) state.SkipWithError("the run failed");
    if (gif) gif_bytes = fs::file_size(dir / "run.gif");
    state.SetIterationTime(s);
    total_s += s;
    reference_s += plain;
  }
  const double done = (frames + 1.0) * static_cast<double>(state.iterations());
  state.counters["frames_per_s"] = benchmark::Counter(done / total_s);
  state.counters["reference_frames_per_s"] = benchmark::Counter(done / reference_s);
  state.counters["rgb_loop_frames_per_s"] = benchmark::Counter(rgb_loop_frames_per_s());
  if (gif) state.counters["gif_bytes"] = benchmark::Counter(static_cast<double>(gif_bytes));
  fs::remove_all(dir);
}
BENCHMARK(HeadlessExport)
    ->ArgName("gif")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From spawn to exit of `--headless --frames 0`: the start and end of the
// program, its libraries and the machine, with one frame run.
void SpawnToExit(benchmark::State& state) {
  fs::path dir = scratch();
  double total_ms = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t pid = spawn({(build_dir() / "morlevan").string(), "--headless", "--frames", "0"}, dir);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
  }
  state.counters["mean_ms"] = total_ms / static_cast<double>(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(SpawnToExit)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// From spawn to exit of the command that saves a seamless loop of the effect alone at the
// window's size, at the worst case: a period of 360 frames (speeds 1, 2, 3, 4) and 100 bobs.
void LoopGif(benchmark::State& state) {
  fs::path dir = scratch();
  double total_s = 0;
  std::uintmax_t gif_bytes = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t pid =
        spawn({(build_dir() / "morlevan").string(), "--headless", "--loop", "--effect-only",
               "--export-scale", "2", "--gif", "loop.gif", "--values", values_with_bobs(100)},
              dir);
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    gif_bytes = fs::file_size(dir / "loop.gif");
    state.SetIterationTime(s);
    total_s += s;
  }
  state.counters["mean_s"] = total_s / static_cast<double>(state.iterations());
  state.counters["gif_bytes"] = benchmark::Counter(static_cast<double>(gif_bytes));
  fs::remove_all(dir);
}
BENCHMARK(LoopGif)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Starts Xvfb on a free display for a benchmark of the window and sets
// DISPLAY; null, with the benchmark skipped, if it did not start.
std::unique_ptr<test_support::XServer> start_xvfb(benchmark::State& state) {
  auto server = std::make_unique<test_support::XServer>("1280x1024x24");
  if (!server->started()) {
    state.SkipWithError("no Xvfb");
    for (auto _ : state) {
    }
    return nullptr;
  }
  setenv("DISPLAY", server->display().c_str(), 1);
  return server;
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close_paren + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th after the name.
  double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void end(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The window's CPU at 70 Hz over 10 seconds with 100 bobs, at 640x400 (scale 2
// with square pixels, arg 2) or 960x720 (scale 3 at 4:3, arg 3), and the X server's
// CPU in the same seconds.
void WindowCpu(benchmark::State& state) {
  std::unique_ptr<test_support::XServer> xvfb = start_xvfb(state);
  if (!xvfb) return;
  const bool small = state.range(0) == 2;
  fs::path dir = scratch();
  double percent = 0, server_percent = 0;
  for (auto _ : state) {
    std::vector<std::string> argv = {(build_dir() / "morlevan").string(),
                                     "--no-config",
                                     "--values",
                                     values_with_bobs(100),
                                     "--scale",
                                     small ? "2" : "3"};
    if (small) argv.emplace_back("--no-aspect");
    pid_t editor = spawn(argv, dir);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double before = cpu_seconds(editor);
    double server_before = cpu_seconds(xvfb->pid());
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double used = cpu_seconds(editor) - before;
    double server_used = cpu_seconds(xvfb->pid()) - server_before;
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    percent = 100 * used / wall;
    server_percent = 100 * server_used / wall;
    end(editor);
  }
  state.counters["cpu_percent_of_one_core"] = percent;
  state.counters["x_server_cpu_percent"] = server_percent;
  fs::remove_all(dir);
}
BENCHMARK(WindowCpu)->ArgName("scale")->Arg(2)->Arg(3)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

// A number field of /proc/PID/status ("VmHWM:", "Threads:"), -1 when missing.
long status_field(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, name.size(), name) == 0) return std::stol(line.substr(name.size()));
  return -1;
}

void WindowFootprint(benchmark::State& state) {
  std::unique_ptr<test_support::XServer> xvfb = start_xvfb(state);
  if (!xvfb) return;
  fs::path dir = scratch();
  long peak_kb = 0, threads = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t editor = spawn({(build_dir() / "morlevan").string(), "--no-config"}, dir);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    peak_kb = status_field(editor, "VmHWM:");
    threads = status_field(editor, "Threads:");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    end(editor);
    if (peak_kb < 0 || threads < 0) state.SkipWithError("the window ended early");
  }
  state.counters["peak_rss_MiB"] = benchmark::Counter(peak_kb / 1024.0);
  state.counters["threads"] = benchmark::Counter(static_cast<double>(threads));
  fs::remove_all(dir);
}
BENCHMARK(WindowFootprint)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void FirstPicture(benchmark::State& state) {
  std::unique_ptr<test_support::XServer> xvfb = start_xvfb(state);
  if (!xvfb) return;
  fs::path dir = scratch();
  setenv("MORLEVAN_REPORT_START", "1", 1);
  // Means over the iterations; the spawn time includes the exec and the dynamic loader.
  double inside_ms = 0, outside_ms = 0;
  for (auto _ : state) {
    fs::path err = dir / "stderr.txt";
    fs::remove(err);
    auto start = Clock::now();
    pid_t editor = spawn({(build_dir() / "morlevan").string(), "--no-config"}, dir, err);
    std::string text;
    while (text.find("first picture") == std::string::npos &&
           Clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::ifstream in(err);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    double spawn_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(spawn_ms / 1000);
    outside_ms += spawn_ms;
    double ms = 0;
    if (std::sscanf(text.c_str(), "morlevan: first picture shown %lf ms", &ms) != 1)
      state.SkipWithError("no first picture reported");
    inside_ms += ms;
    end(editor);
  }
  unsetenv("MORLEVAN_REPORT_START");
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["from_main_ms"] = inside_ms / n;
  state.counters["from_spawn_ms"] = outside_ms / n;
  fs::remove_all(dir);
}
BENCHMARK(FirstPicture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The text of `path`, read again until it holds `count` times `what` or `timeout` passes;
// whether it did.
bool wait_for_text(const fs::path& path, const std::string& what, int count,
                   std::chrono::seconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++found;
    if (found >= count) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// F3 in the window at the worst case (a period of 360 frames, 100 bobs, 640x480): from the
// key press (xdotool's, its own start included) to the notice that names the saved file, a
// mean over the iterations. The window goes on at 70 Hz meanwhile.
void WindowLoopGif(benchmark::State& state) {
  std::unique_ptr<test_support::XServer> xvfb = start_xvfb(state);
  if (!xvfb) return;
  fs::path dir = scratch();
  const fs::path err = dir / "stderr.txt";
  setenv("MORLEVAN_REPORT_START", "1", 1);
  pid_t editor = spawn({(build_dir() / "morlevan").string(), "--no-config", "--scale", "1",
                        "--values", values_with_bobs(100)},
                       dir, err);
  unsetenv("MORLEVAN_REPORT_START");
  if (!wait_for_text(err, "first picture", 1, std::chrono::seconds(10))) {
    state.SkipWithError("the window showed no picture");
    for (auto _ : state) {
    }
    end(editor);
    return;
  }
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return test_support::wait_for_exit(
               test_support::start_process(args, dir, "/dev/null", "/dev/null")) == 0;
  };

  xdotool({"search", "--sync", "--name", "^Morlevan", "windowfocus", "--sync"});
  double total_ms = 0;
  int saved = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!xdotool({"key", "F3"})) state.SkipWithError("xdotool failed");
    if (!wait_for_text(err, "loop GIF saved as", ++saved, std::chrono::seconds(30))) {
      state.SkipWithError("no loop GIF saved");
      break;
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["f3_to_file_ms"] = total_ms / n;
  end(editor);
  fs::remove_all(dir);
}
BENCHMARK(WindowLoopGif)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

#ifdef MORLEVAN_HAVE_XLIB
// The X library's calls this benchmark makes, loaded at run time as the window's tests do.
struct XCalls {
  void* library = dlopen("libX11.so.6", RTLD_NOW);
  template <class F>
  F* call(const char* name) const {
    return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
  }
  decltype(&XOpenDisplay) open = call<decltype(XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) close = call<decltype(XCloseDisplay)>("XCloseDisplay");
  decltype(&XSelectInput) select_input = call<decltype(XSelectInput)>("XSelectInput");
  decltype(&XSync) sync = call<decltype(XSync)>("XSync");
  decltype(&XPending) pending = call<decltype(XPending)>("XPending");
  decltype(&XNextEvent) next_event = call<decltype(XNextEvent)>("XNextEvent");
  decltype(&XGetWindowAttributes) attributes =
      call<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
  decltype(&XGetImage) get_image = call<decltype(XGetImage)>("XGetImage");
  ~XCalls() {
    if (library) dlclose(library);
  }
  bool usable() const {
    return open && close && select_input && sync && pending && next_event && attributes &&
           get_image;
  }
};

// Whether the window's pixels as the X server holds them show a bob: a pixel other than
// black right of the editor's column (the left sixth of the picture, with room to spare).
bool window_shows_bobs(const XCalls& x, Display* display, ::Window window) {
  XWindowAttributes a{};
  if (!x.attributes(display, window, &a) || a.width < 4 || a.height < 1) return false;
  const int left = a.width / 4;
  XImage* image = x.get_image(display, window, left, 0, static_cast<unsigned>(a.width - left),
                              static_cast<unsigned>(a.height), ~0UL, ZPixmap);
  if (image == nullptr) return false;
  bool bob = false;
  for (int y = 0; y < image->height && !bob; ++y)
    for (int xp = 0; xp < image->width && !bob; ++xp)
      bob = (image->f.get_pixel(image, xp, y) & 0xFFFFFF) != 0;
  image->f.destroy_image(image);
  return bob;
}

// Spawn to the window being mapped (its MapNotify on the root window), and spawn to the
// first bob pixel in it, polling the window's pixels as the X server holds them; the mean,
// least and largest of each over the iterations.
void FirstBobPixel(benchmark::State& state) {
  std::unique_ptr<test_support::XServer> xvfb = start_xvfb(state);
  if (!xvfb) return;
  XCalls x;
  Display* display = x.usable() ? x.open(xvfb->display().c_str()) : nullptr;
  if (display == nullptr) {
    state.SkipWithError("no X library or no display");
    for (auto _ : state) {
    }
    return;
  }
  x.select_input(display, DefaultRootWindow(display), SubstructureNotifyMask);
  x.sync(display, False);
  fs::path dir = scratch();
  struct Figure {
    double sum = 0, least = 1e9, most = 0;
    void add(double ms) {
      sum += ms;
      least = std::min(least, ms);
      most = std::max(most, ms);
    }
  } mapped, bobs, between;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t editor = spawn({(build_dir() / "morlevan").string(), "--no-config"}, dir);
    ::Window window = 0;
    double map_ms = -1, bob_ms = -1;
    while (bob_ms < 0 && Clock::now() - start < std::chrono::seconds(10)) {
      while (x.pending(display) > 0) {
        XEvent event{};
        x.next_event(display, &event);
        if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect) {
          window = event.xmap.window;
          map_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
      }
      if (window != 0 && window_shows_bobs(x, display, window))
        bob_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(std::max(bob_ms, 0.0) / 1000);
    end(editor);
    if (bob_ms < 0) {
      state.SkipWithError("no bobs in the window within 10 seconds");
      break;
    }
    mapped.add(map_ms);
    bobs.add(bob_ms);
    between.add(bob_ms - map_ms);
    // The window is gone before the next one is spawned: its unmap and destroy are taken.
    x.sync(display, False);
    while (x.pending(display) > 0) {
      XEvent event{};
      x.next_event(display, &event);
    }
  }
  x.close(display);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["mapped_ms"] = mapped.sum / n;
  state.counters["mapped_most_ms"] = mapped.most;
  state.counters["first_bob_ms"] = bobs.sum / n;
  state.counters["first_bob_least_ms"] = bobs.least;
  state.counters["first_bob_most_ms"] = bobs.most;
  state.counters["mapped_to_bob_ms"] = between.sum / n;
  state.counters["mapped_to_bob_most_ms"] = between.most;
  fs::remove_all(dir);
}
BENCHMARK(FirstBobPixel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
#endif

// One bob-set frame of 100 bobs on the machine, in this process.
void BobSetFrame(benchmark::State& state) {
  bench::BobSetScene scene(100);
  for (auto _ : state) scene.frame();
}
BENCHMARK(BobSetFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
