// Figures of a value typed in the window, as a person types it under Xvfb:
// the wall time from the Enter of a typed 360 (x start 1, from 0) to the
// title showing 360, and the same from the Enter of 180 followed at once by
// Down and Right to the title showing the second entry at 1. The editor takes
// one key a frame, so 360 presses are 360 frames of the PC; this measures
// what they cost the person waiting. The program and morlevan.fnt are taken
// from this benchmark's own folder (the build folder).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path build_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

using test_support::command_output;

// The editor in its window on a fresh Xvfb, focused, with the values at their start.
class TypingWindow {
 public:
  explicit TypingWindow(benchmark::State& state) : xvfb_("1280x1024x24") {
    if (!xvfb_.started()) {
      state.SkipWithError("no Xvfb");
      return;
    }
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    dir_ = test_support::make_temp_dir("morlevan-bench");
    fs::copy_file(build_dir() / "morlevan.fnt", dir_ / "morlevan.fnt");
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    pid_ = test_support::start_process({(build_dir() / "morlevan").string(), "--scale", "2"}, dir_,
                                       "/dev/null", "/dev/null");
    window_ = test_support::find_window();
    if (window_.empty()) {
      state.SkipWithError("the window did not open");
      return;
    }
    test_support::focus_window(window_);
    // Past the editor's start, so that the first key is its own.
    wait_for_title_ending(": 0", 10000);
  }
  ~TypingWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  TypingWindow(const TypingWindow&) = delete;
  TypingWindow& operator=(const TypingWindow&) = delete;

  bool ready() const { return !window_.empty(); }
  void keys(const std::string& keys) { command_output("xdotool key --delay 60 " + keys); }
  // Milliseconds until the title ends with `end`; negative when it did not within `limit_ms`.
  double wait_for_title_ending(const std::string& end, double limit_ms) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      const std::string title = test_support::window_title(window_);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (title.size() >= end.size() &&
          title.compare(title.size() - end.size(), end.size(), end) == 0)
        return ms;
      if (ms > limit_ms) return -1;
    }
  }

 private:
  test_support::XServer xvfb_;
  fs::path dir_;
  pid_t pid_ = -1;
  std::string window_;
};

// Types the digits `typed` in a fresh window, then Enter and `after_enter` at once: the
// mean wall time from Enter to the title ending in `title_end`, as the counter `counter`.
void time_from_enter(benchmark::State& state, const std::string& typed,
                     const std::string& after_enter, const std::string& title_end,
                     const char* counter) {
  double total_ms = 0;
  for (auto _ : state) {
    TypingWindow window(state);
    if (!window.ready()) break;
    window.keys(typed);
    const Clock::time_point enter = Clock::now();
    window.keys("Return" + after_enter);
    if (window.wait_for_title_ending(title_end, 30000) < 0) {
      state.SkipWithError(("the title never ended in \"" + title_end + "\"").c_str());
      break;
    }
    const double since_enter =
        std::chrono::duration<double, std::milli>(Clock::now() - enter).count();
    state.SetIterationTime(since_enter / 1000);
    total_ms += since_enter;
  }
  if (state.iterations() > 0)
    state.counters[counter] = total_ms / static_cast<double>(state.iterations());
}

// From Enter to the column's first number at 360.
void TypedValueReachesTheColumn(benchmark::State& state) {
  time_from_enter(state, "3 6 0", "", "x start 1: 360", "enter_to_360_ms");
}
BENCHMARK(TypedValueReachesTheColumn)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From Enter of 180, with Down and Right typed at once after it, to the second entry at 1.
void TypedValueThenKeys(benchmark::State& state) {
  time_from_enter(state, "1 8 0", " Down Right", "y start 1: 1", "enter_to_keys_ms");
}
BENCHMARK(TypedValueThenKeys)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
