// End-to-end tests of the program `morlevan`, run headless with key scripts.
//
// Every expectation is computed here from the editor's rules: the column from
// the glyphs of morlevan.fnt (read by a decoder of our own), the bobs from the
// path formula over a sine table of our own and the ball image as a table of
// colour numbers, all shown through the built-in palette as the DAC turns it
// into 8-bit RGB. A frame's dump is then compared with that picture pixel by
// pixel.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "lib/SINBOBSX.h"
#include "lib/VGA.h"
#include "tests/support/ball.h"
#include "tests/support/child_process.h"
#include "tests/support/dump_image.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
using Values = std::array<int, 13>;
constexpr Values kStartValues = {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};

// ---------------------------------------------------------------------------
// Running the program.

// How the program is started.
struct Launch {
  // --headless, or no display for the window to open on.
  bool headless = true;
  // Without --headless: DISPLAY, which is otherwise unset as WAYLAND_DISPLAY is.
  std::optional<std::string> display;
  // --dump-frames frames, with --headless.
  bool dump_frames = true;
  // The largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so that the write fails instead.
  std::optional<rlim_t> file_size_limit;
  // Where the standard output goes, relative to the run's folder.
  std::string stdout_path = "stdout.txt";
  // Standard streams the program starts without (2 for `2>&-`).
  std::vector<int> closed_streams;
  // The program starts with no environment at all.
  bool clean_environment = false;
  // The program runs as this user and group, none other (the tests run as root).
  std::optional<std::pair<uid_t, gid_t>> user;
  // The program to run, if not the build's (a copy that the user can reach).
  fs::path program;
};

struct RunResult : test_support::Ran {
  fs::path dir;  // the run's current directory, frames under dir/frames
};

fs::path program() {
  return fs::path(MORLEVAN_BINARY_DIR) / "morlevan";
}
fs::path font_file() {
  return fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";
}

// A run in a folder of its own, which holds no font: the program reads its
// own, in its data folder (the build folder), or with `with_font` false is
// given its run's folder as the DOS drive, where it finds none.
class ProgramRun {
 public:
  explicit ProgramRun(bool with_font = true) : with_font_(with_font) {}
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const fs::path& dir() const { return dir_; }

  // Runs `morlevan --headless --dump-frames frames ARGS` in the run's folder,
  // or `morlevan ARGS` with no display to open a window on.
  RunResult start(std::vector<std::string> args, bool headless = true) {
    return finish(spawn(std::move(args), headless));
  }
  RunResult start(const Launch& launch, std::vector<std::string> args) {
    return finish(spawn(launch, std::move(args)));
  }

  pid_t spawn(std::vector<std::string> args, bool headless = true) {
    Launch launch;
    launch.headless = headless;
    return spawn(launch, std::move(args));
  }

  pid_t spawn(const Launch& launch, std::vector<std::string> args) {
    std::vector<std::string> argv = {
        (launch.program.empty() ? program() : launch.program).string()};
    if (!with_font_) argv.insert(argv.end(), {"--drive", dir_.string()});
    if (launch.headless) argv.push_back("--headless");
    if (launch.headless && launch.dump_frames) argv.insert(argv.end(), {"--dump-frames", "frames"});
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::start_process(
        std::move(argv), dir_, launch.stdout_path, "stderr.txt", [&] {
          if (launch.file_size_limit) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
          }
          if (!launch.headless) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            if (launch.display) setenv("DISPLAY", launch.display->c_str(), 1);
          }
          for (int fd : launch.closed_streams) close(fd);
          if (launch.clean_environment) clearenv();
          if (launch.user && (setgroups(0, nullptr) != 0 || setgid(launch.user->second) != 0 ||
                              setuid(launch.user->first) != 0))
            _exit(127);
        });
  }

  RunResult finish(pid_t pid) { return {test_support::finish_process(pid, dir_), dir_}; }

  fs::path frame_path(std::uint64_t frame) const {
    return test_support::dump_file(dir_ / "frames", frame);
  }
  std::size_t frames_dumped() const {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "frames")) n += entry.is_regular_file();
    return n;
  }
  // The names in the run's folder (or a folder in it), the program's outputs included.
  std::set<std::string> files(const fs::path& sub = {}) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / sub))
      names.insert(entry.path().filename().string());
    return names;
  }

 private:
  test_support::TempFolder dir_;
  bool with_font_;
};

using Image = test_support::DumpImage;

std::optional<Image> read_png(const fs::path& path) {
  return test_support::read_dump(path);
}

// ---------------------------------------------------------------------------
// The rules, computed independently.

// The palette: black, the ball's ramp, seven bands of sixteen, white; each
// 6-bit component shown as (v * 255 + 31) / 63.
std::uint32_t palette_rgb(int colour) {
  static const int kRamp[15][3] = {{0, 0, 31},   {1, 1, 33},   {4, 4, 35},   {7, 7, 37},
                                   {10, 10, 40}, {14, 14, 42}, {18, 18, 44}, {23, 23, 47},
                                   {27, 27, 49}, {32, 32, 51}, {38, 38, 53}, {43, 43, 56},
                                   {50, 50, 58}, {56, 56, 60}, {63, 63, 63}};
  static const int kBands[7][3] = {{31, 0, 0},  {36, 3, 0},  {41, 9, 0}, {47, 17, 0},
                                   {52, 25, 0}, {57, 35, 0}, {63, 47, 0}};
  int r = 63, g = 63, b = 63;
  if (colour == 0) {
    r = g = b = 0;
  } else if (colour < 16) {
    r = kRamp[colour - 1][0], g = kRamp[colour - 1][1], b = kRamp[colour - 1][2];
  } else if (colour < 128) {
    const int* c = kBands[(colour - 16) / 16];
    r = c[0], g = c[1], b = c[2];
  }
  auto eight = [](int v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
  return eight(r) << 16 | eight(g) << 8 | eight(b);
}

using test_support::kBall;

// 16384 sin(i degrees) truncated toward zero, with the whole-number entries fixed below 16384.
int sine(int degrees) {
  switch (degrees) {
    case 0:
    case 180:
      return 0;
    case 30:
      return 8192;
    case 90:
      return 16383;
    case 150:
      return 8191;
    case 210:
      return -8192;
    case 270:
      return -16383;
    case 330:
      return -8191;
    default:
      return static_cast<int>(std::trunc(16384.0 * std::sin(degrees * M_PI / 180.0)));
  }
}

struct Point {
  int x, y;
};

// Where bob i stands in the k-th frame after the set was built with `v`.
std::vector<Point> bob_positions(const Values& v, long k) {
  std::vector<Point> bobs;
  auto angle = [k](int start, int spacing, int step, int i) {
    return static_cast<int>((spacing * i + start + k * step) % 360);
  };
  auto offset = [](int swing, int a, int b) { return (swing * (sine(a) + sine(b))) >> 14; };
  for (int i = 0; i < v[12]; ++i) {
    int x1 = angle(v[0], v[4], v[8], i), x2 = angle(v[2], v[6], v[10], i);
    int y1 = angle(v[1], v[5], v[9], i), y2 = angle(v[3], v[7], v[11], i);
    bobs.push_back({155 + offset(50, x1, x2), 95 + offset(45, y1, y2)});
  }
  return bobs;
}

// The editor's font, decoded from its file: height, widths, then each glyph
// packed by itself (literal, repeat and no-operation packets).
struct Font {
  int height = 0;
  std::array<int, 95> width{};
  std::array<std::vector<std::uint8_t>, 95> glyph;

  static Font load(const fs::path& path) {
    std::string bytes = test_support::read_file(path);
    Font f;
    if (bytes.size() < 96) return f;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    f.height = byte(0);
    std::size_t pos = 96;
    for (int k = 0; k < 95; ++k) {
      f.width[k] = byte(1 + k);
      std::size_t size = static_cast<std::size_t>(f.width[k] * f.height);
      std::vector<std::uint8_t>& g = f.glyph[k];
      while (g.size() < size && pos < bytes.size()) {
        int id = static_cast<std::int8_t>(byte(pos++));
        if (id >= 0) {
          for (int n = 0; n <= id && pos < bytes.size(); ++n) g.push_back(byte(pos++));
        } else if (id != -128 && pos < bytes.size()) {
          std::uint8_t b = byte(pos++);
          for (int n = 0; n < 1 - id; ++n) g.push_back(b);
        }
      }
      g.resize(size, 0);
    }
    return f;
  }
  int text_width(const std::string& s) const {
    int w = 0;
    for (char c : s) w += width[c - 32];
    return w;
  }
};

const Font& editor_font() {
  static const Font font = Font::load(font_file());
  return font;
}

// A page as colour numbers, drawn as the rules say, shown through the palette.
struct Screen {
  std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(kWidth * kHeight, 0);

  // Opaque text: every glyph byte is written, 0 included; the pen moves by each width.
  void text(int x, int y, const std::string& s) {
    const Font& f = editor_font();
    for (char c : s) {
      int k = c - 32;
      for (int r = 0; r < f.height; ++r)
        for (int col = 0; col < f.width[k]; ++col)
          colour[(y + r) * kWidth + x + col] = f.glyph[k][r * f.width[k] + col];
      x += f.width[k];
    }
  }
  void ball(Point p) {
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        if (kBall[r][c] != 0) colour[(p.y + r) * kWidth + p.x + c] = kBall[r][c];
  }
  Image image() const {
    Image img;
    for (std::size_t i = 0; i < colour.size(); ++i) img.rgb[i] = palette_rgb(colour[i]);
    return img;
  }
};

std::string entry_text(int value, bool marked) {
  char s[8];
  std::snprintf(s, sizeof s, "%c%03d", marked ? '#' : ' ', value);
  return s;
}

// The column as the editor's writes leave it. Text is opaque but covers only
// its own glyph cells, so a narrower entry written over a wider one leaves the
// wider one's last columns standing: the model keeps every write in order.
class Column {
 public:
  explicit Column(const Values& values, int selected = 0) : selected_(selected) {
    for (int i = 0; i < 13; ++i) screen_.text(0, 8 * i, entry_text(values[i], i == selected));
  }
  // The selection moves: a space over the old marker, the marker at the new entry.
  Column& select(int entry) {
    screen_.text(0, 8 * selected_, " ");
    selected_ = entry;
    screen_.text(0, 8 * selected_, "#");
    return *this;
  }
  // The selected value changed: its whole entry is written again.
  Column& set(int value) {
    screen_.text(0, 8 * selected_, entry_text(value, true));
    return *this;
  }
  const Screen& screen() const { return screen_; }

 private:
  Screen screen_;
  int selected_;
};

// What the editor shows: the column, and the bobs `k` frames after the set was built.
Image editor_picture(const Column& column, std::optional<Values> bobs_values, long k) {
  Screen s = column.screen();
  if (bobs_values)
    for (Point p : bob_positions(*bobs_values, k)) s.ball(p);
  return s.image();
}

const char* const kClosingLines[8] = {"Morlevan v1.1",
                                      "Coded by the Morlevan crew",
                                      "05.09.93",
                                      "GREETINGS",
                                      "to everyone who codes for the fun of it,",
                                      "to all who keep old machines running",
                                      "and to you, for trying this editor",
                                      "I hope this editor will prove useful!"};
constexpr int kClosingRows[8] = {20, 40, 48, 90, 110, 118, 126, 180};

Image closing_picture() {
  Screen s;
  for (int i = 0; i < 8; ++i)
    s.text(160 - editor_font().text_width(kClosingLines[i]) / 2, kClosingRows[i], kClosingLines[i]);
  return s.image();
}

// The value that entry i of the column shows, or nullopt if it shows no entry.
std::optional<int> shown_value(const Image& picture, int i, bool marked) {
  for (int v = 0; v <= 360; ++v) {
    Screen s;
    s.text(0, 8 * i, entry_text(v, marked));
    Image expected = s.image();
    int w = editor_font().text_width(entry_text(v, marked));
    bool same = true;
    for (int y = 8 * i; y < 8 * i + editor_font().height && same; ++y)
      for (int x = 0; x < w && same; ++x) same = picture.at(x, y) == expected.at(x, y);
    if (same) return v;
  }
  return std::nullopt;
}

// How many pixels differ, and the first of them, for a readable failure.
testing::AssertionResult same_picture(const Image& actual, const Image& expected) {
  int differ = 0, fx = -1, fy = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (actual.at(x, y) != expected.at(x, y) && differ++ == 0) fx = x, fy = y;
  if (differ == 0) return testing::AssertionSuccess();
  char first[96];
  std::snprintf(first, sizeof first, "first at (%d, %d): %06X instead of %06X", fx, fy,
                actual.at(fx, fy), expected.at(fx, fy));
  return testing::AssertionFailure() << differ << " pixels differ, " << first;
}

// The picture with the column's area (columns 0 to 51) blacked out.
Image right_of_column(Image img) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 52; ++x) img.rgb[y * kWidth + x] = 0;
  return img;
}

// The host's line after the library's message when the font is not in `drive`.
std::string no_font_line(const fs::path& drive) {
  return "morlevan: morlevan.fnt: No such file or directory (looked for in " +
         fs::canonical(drive).string() + "); --drive DIR names a folder that holds morlevan.fnt\n";
}

std::string values_line(const Values& v) {
  std::string s = "values: ";
  for (int i = 0; i < 13; ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "\n";
}

class EditorRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(program())) << "build the program first: " << program();
    ASSERT_TRUE(fs::exists(font_file())) << font_file();
    ASSERT_GT(editor_font().height, 0);
  }

  // A new folder for the next run of the same test.
  void fresh_run(bool with_font = true) { run_ = std::make_unique<ProgramRun>(with_font); }
  RunResult start(std::vector<std::string> args) { return run_->start(std::move(args)); }

  Image frame(std::uint64_t n) {
    std::optional<Image> img = read_png(run_->frame_path(n));
    EXPECT_TRUE(img.has_value()) << run_->frame_path(n);
    return img.value_or(Image{});
  }

  // The first frame that shows the start-up bobs: the editor's frame 0 of its bob set.
  std::uint64_t first_bob_frame(const Values& v = kStartValues) {
    Image start = editor_picture(Column(v), v, 0);
    for (std::uint64_t n = 0; n < 20; ++n)
      if (fs::exists(run_->frame_path(n)) && frame(n) == start) return n;
    ADD_FAILURE() << "no frame shows the start-up picture";
    return 0;
  }

  // The first frame n after `after` whose picture is `expected`, if any up to `last`.
  std::optional<std::uint64_t> find_frame(const Image& expected, std::uint64_t after,
                                          std::uint64_t last) {
    for (std::uint64_t n = after + 1; n <= last; ++n)
      if (frame(n) == expected) return n;
    return std::nullopt;
  }

  std::unique_ptr<ProgramRun> run_ = std::make_unique<ProgramRun>();
};

// ---------------------------------------------------------------------------

TEST_F(EditorRun, StartsWithTheColumnOnBothPagesAndTheBobsOnTheirPath) {
  RunResult r = start({"--frames", "40"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(kStartValues));
  EXPECT_EQ(run_->frames_dumped(), 41u);  // frames 0 to 40

  std::uint64_t f0 = first_bob_frame();
  // The path rules put bob 0 at (155, 95) and bob 1 at (172, 110) first: their brightest pixel.
  Image first = frame(f0);
  EXPECT_EQ(first.at(155 + 5, 95 + 3), palette_rgb(15));
  EXPECT_EQ(first.at(172 + 5, 110 + 3), palette_rgb(15));
  // From then on each frame shows the next positions on the other page; the
  // column is on both (000 000 000 000 010 010 010 010 001 002 003 004 015, marker on the first).
  for (std::uint64_t n = f0; n <= 40; ++n)
    EXPECT_TRUE(same_picture(
        frame(n), editor_picture(Column(kStartValues), kStartValues, static_cast<long>(n - f0))))
        << "frame " << n;
  // Before the first bobs, nothing but black and the column.
  for (std::uint64_t n = 0; n < f0; ++n) {
    Image img = frame(n);
    EXPECT_TRUE(img == Image{} || img == editor_picture(Column(kStartValues), std::nullopt, 0))
        << "frame " << n;
  }
}

struct SelectionCase {
  const char* keys;
  std::vector<int> selections;  // the entries selected one after the other
};

TEST_F(EditorRun, UpAndDownMoveTheMarkerRoundTheColumn) {
  const SelectionCase cases[] = {
      {"20:up", {12}},
      {"20:kp8", {12}},
      {"20:up 30:down", {12, 0}},
      {"20:down", {1}},
      {"20:kp2 30:kp2 40:up", {1, 2, 1}},
  };
  for (const SelectionCase& c : cases) {
    fresh_run();
    RunResult r = start({"--frames", "60", "--keys", c.keys});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::uint64_t f0 = first_bob_frame();
    Column column(kStartValues);
    for (int entry : c.selections) column.select(entry);
    // The selection moves without a rebuild: the bobs go on along their path.
    EXPECT_TRUE(
        same_picture(frame(60), editor_picture(column, kStartValues, static_cast<long>(60 - f0))))
        << c.keys;
    EXPECT_EQ(r.out, values_line(kStartValues)) << c.keys;
  }
}

struct LimitCase {
  Values values;
  const char* keys;
  int selected;  // moved to before the key at the limit
};

TEST_F(EditorRun, AValueAtItsLimitStaysAndSchedulesNoRebuild) {
  Values at_360 = kStartValues;
  at_360[0] = 360;
  Values one_bob = kStartValues;
  one_bob[12] = 1;
  Values hundred_bobs = kStartValues;
  hundred_bobs[12] = 100;
  const LimitCase cases[] = {
      {kStartValues, "20:left", 0},
      {at_360, "20:right", 0},
      {one_bob, "20:up 30:left", 12},
      {hundred_bobs, "20:up 30:right", 12},
  };
  for (const LimitCase& c : cases) {
    fresh_run();
    std::string list = values_line(c.values).substr(8);
    list.pop_back();
    RunResult r = start({"--frames", "130", "--values", list, "--keys", c.keys});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, values_line(c.values)) << c.keys;
    std::uint64_t f0 = first_bob_frame(c.values);
    Column column(c.values);
    if (c.selected != 0) column.select(c.selected);
    // Well past the 72 frames a change would wait: the set was never rebuilt.
    for (std::uint64_t n : {40, 100, 130})
      EXPECT_TRUE(
          same_picture(frame(n), editor_picture(column, c.values, static_cast<long>(n - f0))))
          << c.keys << ", frame " << n;
  }
}

TEST_F(EditorRun, ChangesInARowCauseOneRebuild72FramesAfterTheLast) {
  // One change: the frames that follow show the new value over the old path;
  // then the set starts again with the new value.
  Values one = kStartValues;
  one[0] = 1;
  RunResult r = start({"--frames", "120", "--keys", "20:right"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(one));
  std::uint64_t f0 = first_bob_frame();
  std::optional<std::uint64_t> rebuilt =
      find_frame(editor_picture(Column(kStartValues).set(1), one, 0), 20, 120);
  ASSERT_TRUE(rebuilt.has_value());
  // The key, down as frame 20 starts, is read in the loop's pass after that
  // frame's retrace, which sets the delay to 72. The pass after frame 92's
  // retrace, 72 later, is the rebuild: it erases both pages, the second after
  // frame 93's retrace. The pass after frame 94's retrace draws the new set.
  // A page drawn after a retrace is taken at the next one and shown from the
  // frame after it: the old bobs up to frame 93, none in 94 and 95, the new
  // set from 96.
  const std::uint64_t delay = *rebuilt - 20;
  EXPECT_EQ(*rebuilt, 96u);
  for (std::uint64_t n = 23; n + 2 < *rebuilt; ++n)
    EXPECT_TRUE(same_picture(frame(n), editor_picture(Column(kStartValues).set(1), kStartValues,
                                                      static_cast<long>(n - f0))))
        << "frame " << n;
  for (std::uint64_t n = *rebuilt - 2; n < *rebuilt; ++n)
    EXPECT_TRUE(
        same_picture(frame(n), editor_picture(Column(kStartValues).set(1), std::nullopt, 0)))
        << "frame " << n << ", between the rebuild's erasing and the new set";
  for (std::uint64_t k = 0; k < 10; ++k)
    EXPECT_TRUE(same_picture(frame(*rebuilt + k), editor_picture(Column(kStartValues).set(1), one,
                                                                 static_cast<long>(k))))
        << "frame " << *rebuilt + k;

  // Three changes in three frames (Right, keypad 6, Right): one rebuild, as long after the third.
  fresh_run();
  Values three = kStartValues;
  three[0] = 3;
  r = start({"--frames", "130", "--keys", "20:right 21:kp6 22:right"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(three));
  f0 = first_bob_frame();
  std::optional<std::uint64_t> once =
      find_frame(editor_picture(Column(kStartValues).set(1).set(2).set(3), three, 0), 22, 130);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(*once - 22, delay);
  for (std::uint64_t n = 25; n + 3 < *once; ++n)
    EXPECT_TRUE(same_picture(frame(n), editor_picture(Column(kStartValues).set(1).set(2).set(3),
                                                      kStartValues, static_cast<long>(n - f0))))
        << "frame " << n;
  EXPECT_TRUE(same_picture(frame(*once + 30),
                           editor_picture(Column(kStartValues).set(1).set(2).set(3), three, 30)));
}

TEST_F(EditorRun, AfterARebuildWithTheStartValuesTheBobsBeginAsAtStart) {
  RunResult r = start({"--frames", "130", "--keys", "20:right 24:left"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(kStartValues));
  std::uint64_t f0 = first_bob_frame();
  std::optional<std::uint64_t> rebuilt =
      find_frame(editor_picture(Column(kStartValues).set(1).set(0), kStartValues, 0), 24, 130);
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_GE(*rebuilt - 24, 72u);
  // Right of the column (which keeps what its writes left) the frames are those of the start.
  for (std::uint64_t k = 0; k < 20; ++k)
    EXPECT_TRUE(same_picture(right_of_column(frame(*rebuilt + k)), right_of_column(frame(f0 + k))))
        << "frame " << *rebuilt + k;
}

TEST_F(EditorRun, EscapeShowsTheClosingScreenByAFlipAndASecondEscapeEnds) {
  // A change is pending when Escape comes: the run ends without the rebuild.
  // On the closing screen every key but Escape is ignored.
  Values one = kStartValues;
  one[0] = 1;
  RunResult r = start({"--frames", "400", "--keys",
                       "20:right 30:esc 40:right 42:up 44:a 46:enter 48:kp2 50:space 60:esc"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(one));
  // The second Escape, pressed as frame 60 begins, ends the run within that frame.
  std::uint64_t last = run_->frames_dumped() - 1;
  EXPECT_GE(last, 59u);
  EXPECT_LE(last, 61u);

  std::uint64_t f0 = first_bob_frame();
  Image closing = closing_picture();
  std::optional<std::uint64_t> shown = find_frame(closing, 30, 40);
  ASSERT_TRUE(shown.has_value());
  EXPECT_LE(*shown, 32u + 1u);
  // Until then the editor's frames, whole: no rebuild, no part of the closing screen.
  for (std::uint64_t n = 23; n < *shown; ++n)
    EXPECT_TRUE(same_picture(frame(n), editor_picture(Column(kStartValues).set(1), kStartValues,
                                                      static_cast<long>(n - f0))))
        << "frame " << n;
  for (std::uint64_t n = *shown; n < 60; ++n)
    EXPECT_TRUE(same_picture(frame(n), closing)) << "frame " << n;
}

TEST_F(EditorRun, WithoutTheFontFileTheProgramEndsWithItsMessageAfterASecond) {
  fresh_run(false);
  RunResult r = start({"--frames", "1000"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Unable to open FONT file\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("values:"), std::string::npos) << r.out;
  // The line after it names the file and the folder it was looked for in, and the way out.
  EXPECT_EQ(r.err, no_font_line(r.dir));
  // The 70 retraces of the fatal error's wait, at 70.086 frames a second.
  std::size_t frames = run_->frames_dumped();
  EXPECT_GE(frames, 70u);
  EXPECT_LE(frames, 76u);
}

TEST_F(EditorRun, AStopDuringTheFatalErrorsWaitDoesNotTurnItIntoANormalEnd) {
  fresh_run(false);
  RunResult r = start({"--frames", "10"});  // the stop falls inside the one-second wait
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Unable to open FONT file\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("values:"), std::string::npos) << r.out;
}

TEST_F(EditorRun, ValuesRoundTripThroughTheLinePrintedAtTheEnd) {
  Values given = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  RunResult r = start({"--values", "5,6,7,8,9,10,11,12,13,14,15,16,17", "--keys",
                       "20:down 25:right 30:esc 40:esc"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Values changed = given;
  changed[1] = 7;
  ASSERT_EQ(r.out, values_line(changed));
  EXPECT_TRUE(same_picture(frame(first_bob_frame(given)), editor_picture(Column(given), given, 0)));

  std::string list = r.out.substr(8, r.out.size() - 9);
  fresh_run();
  r = start({"--values", list, "--frames", "20"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(changed));
  std::uint64_t f0 = first_bob_frame(changed);
  EXPECT_TRUE(same_picture(frame(20),
                           editor_picture(Column(changed), changed, static_cast<long>(20 - f0))));
}

TEST_F(EditorRun, ABadValuesListIsRefusedBeforeAnythingStarts) {
  RunResult r = start({"--values", "0,0,0,0,10,10,10,10,1,2,3,4,101", "--frames", "10"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("value 13 (number of bobs)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 to 100"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(run_->frame_path(0)));

  fresh_run();
  r = start({"--keys", "5:up 7:nokey", "--frames", "10"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("'7:nokey'"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(run_->frame_path(0)));
}

TEST_F(EditorRun, WithoutADisplayTheWindowIsRefusedInOneLineThatSaysWhy) {
  struct Case {
    std::optional<std::string> display;
    const char* named;  // what the message must say
  };
  // No X server answers on display 9999 (its socket or port 15999).
  const Case cases[] = {
      {std::nullopt, "cannot open a window: DISPLAY is not set, and the console's display"},
      {"", "cannot open a window: DISPLAY is empty"},
      {":9999", "the X display ':9999' (DISPLAY) cannot be opened"},
  };
  for (const Case& c : cases) {
    fresh_run();
    Launch window;
    window.headless = false;
    window.display = c.display;
    RunResult r = run_->start(window, {"--frames", "10"});
    const std::string what = c.display ? "DISPLAY='" + *c.display + "'" : "no DISPLAY";
    EXPECT_EQ(r.exit_code, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    ASSERT_FALSE(r.err.empty()) << what;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;  // one line
    EXPECT_NE(r.err.find(c.named), std::string::npos) << what << ": " << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << what << ": " << r.err;
  }
}

TEST_F(EditorRun, StopSignalsEndTheRunThroughTheExitSequenceWithEveryOutput) {
  // Ctrl+C, kill, and a terminal closed or an ssh connection dropped.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    fresh_run();
    // No end of its own: the run goes on until the signal.
    pid_t pid = run_->spawn({"--keys", "5:right", "--save", "kept.txt", "--gif", "run.gif"});
    for (int i = 0; i < 200 && !fs::exists(run_->frame_path(20)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, signal);
    RunResult r = run_->finish(pid);
    EXPECT_EQ(r.exit_code, 0) << signal << ": " << r.err;
    Values one = kStartValues;
    one[0] = 1;
    EXPECT_EQ(r.out, values_line(one)) << signal;
    EXPECT_NE(test_support::read_file(r.dir / "kept.txt").find(values_line(one)), std::string::npos)
        << signal;
    EXPECT_EQ(test_support::read_file(r.dir / "run.gif").substr(0, 6), "GIF89a") << signal;
    EXPECT_EQ(run_->files(),
              (std::set<std::string>{"frames", "kept.txt", "run.gif", "stderr.txt", "stdout.txt"}))
        << signal;
  }
}

TEST_F(EditorRun, AKeyShowsItsEffectWithinTwoFrames) {
  for (std::uint64_t n : {20u, 21u, 33u}) {
    fresh_run();
    std::string keys = std::to_string(n) + ":down";
    RunResult r = start({"--frames", std::to_string(n + 2), "--keys", keys});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::uint64_t f0 = first_bob_frame();
    EXPECT_TRUE(same_picture(
        frame(n), editor_picture(Column(kStartValues), kStartValues, static_cast<long>(n - f0))))
        << "frame " << n;
    EXPECT_TRUE(
        same_picture(frame(n + 2), editor_picture(Column(kStartValues).select(1), kStartValues,
                                                  static_cast<long>(n + 2 - f0))))
        << "key in frame " << n;
  }
}

TEST_F(EditorRun, AHeldKeyRepeatsAtTheKeyboardsRateAtMostOneActionAFrame) {
  const std::uint64_t down = 20, up = 160;
  RunResult r = start({"--frames", "170", "--keys",
                       std::to_string(down) + ":right:down " + std::to_string(up) + ":right:up"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The keyboard repeats 500 ms after the press, then 10.9 times a second.
  double held_s = (pc::Vga::frame_start(up) - pc::Vga::frame_start(down)) * 1e-12;
  int repeats = static_cast<int>(std::floor((held_s - 0.5) * 10.9)) + 1;
  Values expected = kStartValues;
  expected[0] = 1 + repeats;
  EXPECT_EQ(r.out, values_line(expected));

  // A repeat's make code can come just before a retrace; the editor then waits
  // for the code's second byte and rewrites the entry while the top rows are
  // being scanned, so that one frame shows it torn. The next shows it whole.
  int previous = 0;
  bool torn = false;
  for (std::uint64_t n = down; n <= 170; ++n) {
    std::optional<int> v = shown_value(frame(n), 0, true);
    if (!v) {
      EXPECT_FALSE(torn) << "frame " << n << " and the one before show no value";
      torn = true;
      continue;
    }
    EXPECT_GE(*v, previous) << "frame " << n;
    EXPECT_LE(*v, previous + 1) << "frame " << n;
    previous = *v;
    torn = false;
  }
  EXPECT_EQ(previous, 1 + repeats);
  // The first repeat comes half a second (35 frames) after the press.
  EXPECT_EQ(shown_value(frame(down + 34), 0, true), 1);
  EXPECT_EQ(shown_value(frame(down + 38), 0, true), 2);

  // Two keys in one frame: two actions, in two frames.
  fresh_run();
  r = start({"--frames", "30", "--keys", "20:right 20:kp6"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expected[0] = 2;
  EXPECT_EQ(r.out, values_line(expected));
  previous = 0;
  for (std::uint64_t n = down; n <= 30; ++n) {
    std::optional<int> v = shown_value(frame(n), 0, true);
    ASSERT_TRUE(v.has_value()) << "frame " << n;
    EXPECT_LE(*v, previous + 1) << "frame " << n;
    previous = *v;
  }
  EXPECT_EQ(previous, 2);
}

// ---------------------------------------------------------------------------
// The user's files, failures and messages.

const std::string kOldGif = "not a GIF, the user's own bytes\n";

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The lines of a program's standard error.
std::size_t lines_of(const std::string& text) {
  return count_of(text, "\n");
}

// What the run's folder holds besides the run's two outputs.
std::set<std::string> left_in(const ProgramRun& run) {
  std::set<std::string> names = run.files();
  for (const char* own : {"stdout.txt", "stderr.txt"}) names.erase(own);
  return names;
}

TEST_F(EditorRun, FromAnUnrelatedFolderItReadsItsOwnFontAndWritesWhereItWasStarted) {
  // The run's folder holds no font, and the environment names nothing.
  Launch clean;
  clean.dump_frames = false;
  clean.clean_environment = true;
  RunResult r = run_->start(clean, {"--frames", "70", "--keys", "5:right", "--gif", "run.gif",
                                    "--save", "kept.txt", "--dump-frames", "shots"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Values one = kStartValues;
  one[0] = 1;
  EXPECT_EQ(r.out, values_line(one));
  EXPECT_EQ(left_in(*run_), (std::set<std::string>{"kept.txt", "run.gif", "shots"}));
  EXPECT_EQ(test_support::read_file(r.dir / "run.gif").substr(0, 6), "GIF89a");
  EXPECT_NE(test_support::read_file(r.dir / "kept.txt").find(values_line(one)), std::string::npos);
  // The font was read: the column is drawn in it.
  std::optional<Image> last = read_png(r.dir / "shots" / "000070.png");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(shown_value(*last, 0, true), 1);
}

TEST_F(EditorRun, DriveMakesAnotherFolderTheDosDrive) {
  // A folder of the user's own that holds the font: the run goes as with the program's own.
  const fs::path drive = run_->dir() / "fonts";
  fs::create_directory(drive);
  fs::copy_file(font_file(), drive / "morlevan.fnt");
  Launch headless;
  headless.dump_frames = false;
  RunResult r = run_->start(headless, {"--drive", "fonts", "--frames", "10"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(kStartValues));
  // The same folder without it: the library's message, the host's line naming the folder.
  fs::remove(drive / "morlevan.fnt");
  r = run_->start(headless, {"--drive", "fonts", "--frames", "100"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Unable to open FONT file\n");
  EXPECT_EQ(r.err, no_font_line(drive));
}

// A font file of glyphs `height` rows high and `widths` wide (code 32 first),
// every pixel colour 1, each glyph packed as literals of up to 128 bytes.
std::string font_bytes(int height, const std::array<int, 95>& widths) {
  std::string bytes(1, static_cast<char>(height));
  for (int w : widths) bytes += static_cast<char>(w);
  for (int w : widths) {
    for (int left = w * height; left > 0; left -= 128) {
      const int n = std::min(left, 128);
      bytes += static_cast<char>(n - 1);
      bytes += std::string(static_cast<std::size_t>(n), '\x01');
    }
  }
  return bytes;
}

std::array<int, 95> widths_of(int width, std::initializer_list<char> zero_wide = {}) {
  std::array<int, 95> widths;
  widths.fill(width);
  for (char c : zero_wide) widths[c - 32] = 0;
  return widths;
}

// A font on --drive that the library would read without a word, and show no
// column with, is refused before anything starts: one line naming the file
// (found as the DOS finds it, without regard to case) and what is wrong, exit
// code 1 as for a missing font, and no output made.
TEST_F(EditorRun, AFontThatCannotShowTheColumnIsRefusedNamingTheFileAndTheFault) {
  const std::string font = test_support::read_file(font_file());
  ASSERT_GT(font.size(), 50u);
  struct FontCase {
    const char* name;  // as on the drive
    std::string bytes;
    std::uintmax_t sparse_size;  // instead of bytes: a file of zeros this long, holding no blocks
    std::string fault;
  };
  const FontCase cases[] = {
      {"morlevan.fnt", font.substr(0, 50), 0,
       "is a damaged font file: the file has 50 bytes, fewer than the 96 of the header (the "
       "height and 95 widths)"},
      {"MORLEVAN.FNT", font.substr(0, font.size() - 1), 0, "is a damaged font file: the file ends"},
      {"morlevan.fnt", "", std::uintmax_t{2} << 30,
       "has 2147483648 bytes, more than the 8388608 a font file may have"},
      {"morlevan.fnt", std::string(1000, '\0'), 0,
       "cannot show the editor's column: its glyphs are 0 rows high"},
      {"morlevan.fnt", font_bytes(0, widths_of(4)), 0,
       "cannot show the editor's column: its glyphs are 0 rows high"},
      {"Morlevan.fnt", font_bytes(7, widths_of(4, {' '})), 0,
       "cannot show the editor's column: the glyph of the space is 0 pixels wide"},
      {"morlevan.fnt", font_bytes(7, widths_of(4, {'#'})), 0,
       "cannot show the editor's column: the glyph of '#' is 0 pixels wide"},
      {"morlevan.fnt", font_bytes(7, widths_of(4, {'7', ' ', '0'})), 0,
       "cannot show the editor's column: the glyphs of the space, '0' and '7' are 0 pixels wide"},
  };
  for (const FontCase& c : cases) {
    fresh_run();
    const fs::path drive = run_->dir() / "fonts";
    fs::create_directory(drive);
    write_file(drive / c.name, c.bytes);
    if (c.sparse_size) fs::resize_file(drive / c.name, c.sparse_size);
    Launch headless;
    headless.dump_frames = false;
    RunResult r = run_->start(headless, {"--drive", "fonts", "--frames", "10", "--gif", "run.gif"});
    EXPECT_EQ(r.exit_code, 1) << c.fault;
    const std::string named = "morlevan: " + fs::canonical(drive / c.name).string() + " ";
    EXPECT_EQ(r.err.substr(0, named.size() + c.fault.size()), named + c.fault) << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_EQ(r.out, "") << c.fault;
    EXPECT_EQ(left_in(*run_), std::set<std::string>{"fonts"}) << c.fault;
  }
}

// Glyphs taller than the 8 rows between the column's entries are the font's
// choice: the run goes on, with one warning that the entries will overlap.
// A font of 8 rows is what the column is made for: no warning.
TEST_F(EditorRun, AFontTallerThanTheColumnsRowsRunsWithOneWarning) {
  for (int height : {8, 9, 20}) {
    fresh_run();
    const fs::path drive = run_->dir() / "fonts";
    fs::create_directory(drive);
    write_file(drive / "morlevan.fnt", font_bytes(height, widths_of(5)));
    Launch headless;
    headless.dump_frames = false;
    RunResult r = run_->start(headless, {"--drive", "fonts", "--frames", "10"});
    EXPECT_EQ(r.exit_code, 0) << height << ": " << r.err;
    EXPECT_EQ(r.out, values_line(kStartValues)) << height;
    const std::string warning =
        height > 8
            ? "morlevan: warning: the glyphs of " + fs::canonical(drive / "morlevan.fnt").string() +
                  " are " + std::to_string(height) +
                  " rows high, more than the 8 between the column's entries: the "
                  "entries will overlap\n"
            : "";
    EXPECT_EQ(r.err, warning) << height;
  }
}

TEST_F(EditorRun, AFolderOptionThatNamesNoUsableFolderIsRefusedBeforeAnythingStarts) {
  write_file(run_->dir() / "file", "not a folder");
  struct FolderCase {
    const char* option;
    const char* folder;
    const char* message;
  };
  const FolderCase cases[] = {
      {"--drive", "missing", "morlevan: --drive: missing: No such file or directory\n"},
      {"--drive", "file", "morlevan: --drive: file is not a folder\n"},
      {"--output-dir", "missing", "morlevan: --output-dir: missing: No such file or directory\n"},
      {"--output-dir", "file", "morlevan: --output-dir: file is not a folder\n"},
  };
  for (const FolderCase& c : cases) {
    RunResult r = start({c.option, c.folder, "--gif", "run.gif", "--frames", "10"});
    EXPECT_EQ(r.exit_code, 2) << c.option << " " << c.folder;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(left_in(*run_), std::set<std::string>{"file"}) << c.option << " " << c.folder;
  }
}

TEST_F(EditorRun, AClosedStandardStreamIsNeverTakenByAFileTheProgramWrites) {
  // A key too late for the last frame: a warning on the standard error.
  for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{1, 2}}) {
    fresh_run();
    Launch launch;
    launch.dump_frames = false;
    launch.closed_streams = closed;
    RunResult r = run_->start(launch, {"--frames", "10", "--keys", "20:up", "--gif", "run.gif"});
    // Without a standard output the values line reaches no one: a failure, the GIF kept.
    EXPECT_EQ(r.exit_code, closed.size() == 2 ? 1 : 0) << closed.size();
    const std::string gif = test_support::read_file(r.dir / "run.gif");
    EXPECT_EQ(gif.substr(0, 6), "GIF89a") << closed.size();
    EXPECT_EQ(gif.find("morlevan"), std::string::npos) << closed.size();
    EXPECT_EQ(r.err, "") << closed.size();
  }
}

// A standard output that reaches no one: a full disk, or one closed when the
// program started (kept open on /dev/null, which takes every byte).
struct LostOutput {
  const char* name;
  std::string stdout_path;
  std::vector<int> closed_streams;
  const char* reason;
};

const LostOutput kLostOutputs[] = {
    {"full", "/dev/full", {}, "No space left on device"},
    {"closed", "stdout.txt", {1}, "the standard output was closed when the program started"},
};

Launch launch_with(const LostOutput& lost) {
  Launch launch;
  launch.dump_frames = false;
  launch.stdout_path = lost.stdout_path;
  launch.closed_streams = lost.closed_streams;
  return launch;
}

TEST_F(EditorRun, AValuesLineThatCannotBeWrittenIsOneMessageAndExitOne) {
  for (const LostOutput& lost : kLostOutputs) {
    fresh_run();
    RunResult r =
        run_->start(launch_with(lost), {"--frames", "10", "--keys", "5:right", "--no-config"});
    EXPECT_EQ(r.exit_code, 1) << lost.name;
    Values one = kStartValues;
    one[0] = 1;
    // The values reach the user all the same.
    EXPECT_EQ(r.err,
              std::string("morlevan: cannot write the values line to the standard output (") +
                  lost.reason + "): " + values_line(one))
        << lost.name;
  }
}

TEST_F(EditorRun, WhatIsPrintedInsteadOfARunFailsWhenTheStandardOutputTakesNothing) {
  const std::pair<const char*, const char*> actions[] = {
      {"--help", "the help"}, {"--version", "the version"}, {"--list-keys", "the list of keys"}};
  for (const LostOutput& lost : kLostOutputs) {
    for (const auto& [option, what] : actions) {
      Launch launch = launch_with(lost);
      launch.headless = false;
      RunResult r = run_->start(launch, {option});
      EXPECT_EQ(r.exit_code, 1) << lost.name << " " << option;
      EXPECT_EQ(r.err, std::string("morlevan: cannot write ") + what +
                           " to the standard output: " + lost.reason + "\n")
          << lost.name << " " << option;
      EXPECT_EQ(r.out, "") << lost.name << " " << option;
    }
  }
}

TEST_F(EditorRun, AFolderGoneBeforeTheStartIsOneMessageExitTwoAndNothingLeft) {
  const fs::path gone = run_->dir() / "gone";
  fs::create_directory(gone);
  const std::string gif = (run_->dir() / "run.gif").string();
  pid_t pid = test_support::start_process(
      {program().string(), "--headless", "--frames", "10", "--gif", gif, "--no-config"}, gone,
      "../stdout.txt", "../stderr.txt", [&] {
        if (rmdir(gone.c_str()) != 0) _exit(127);
      });
  RunResult r = run_->finish(pid);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("morlevan: ", 0), 0u) << r.err;
  EXPECT_EQ(lines_of(r.err), 1u) << r.err;
  EXPECT_EQ(left_in(*run_), std::set<std::string>{});
}

struct NotStartedCase {
  const char* what;
  Launch launch;
  std::vector<std::string> args;
  const char* named;  // what the one message must mention
};

TEST_F(EditorRun, AnExistingGifStaysAsItWasWhenTheRunDoesNotStart) {
  Launch headless;
  headless.dump_frames = false;
  Launch window;
  window.headless = false;
  const NotStartedCase cases[] = {
      {"a refused command line", headless, {"--gif", "run.gif", "--frames", "ten"}, "ten"},
      {"a bad key script", headless, {"--gif", "run.gif", "--keys", "5:nokey"}, "5:nokey"},
      {"no display",
       window,
       {"--gif", "run.gif", "--dump-frames", "frames", "--frames", "10"},
       "--headless"},
      {"a dump folder that is a file",
       headless,
       {"--gif", "run.gif", "--dump-frames", "run.gif", "--frames", "10"},
       "not a folder"},
  };
  for (const NotStartedCase& c : cases) {
    fresh_run();
    write_file(run_->dir() / "run.gif", kOldGif);
    RunResult r = run_->start(c.launch, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(test_support::read_file(run_->dir() / "run.gif"), kOldGif) << c.what;
    // No temporary file, and no dump folder for a run that did not start.
    EXPECT_EQ(left_in(*run_), std::set<std::string>{"run.gif"}) << c.what;
  }
}

// The descriptor through which the process writes a temporary file in `dir`: one named
// beside it, or an unnamed one (O_TMPFILE, "#inode (deleted)"); none yet: -1.
int temporary_file_of(pid_t pid, const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.rfind(dir.string() + "/", 0) == 0 &&
        (target.find(".tmp") != std::string::npos || target.find("/#") != std::string::npos))
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

// Whether the folder's file system makes unnamed files (O_TMPFILE).
bool offers_unnamed_files(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A run killed outright (SIGKILL: no handler runs) while writing its GIF leaves the old GIF
// and no temporary file: none is ever named where the file system makes unnamed ones, and a
// named one is removed by the next run writing into the folder. As root and as a user.
TEST_F(EditorRun, ARunKilledWhileWritingItsGifLeavesTheOldGifAndNoTemporaryFile) {
  std::vector<std::optional<std::pair<uid_t, gid_t>>> users = {std::nullopt};
  if (geteuid() == 0)
    if (const passwd* nobody = getpwnam("nobody"))
      users.emplace_back(std::pair{nobody->pw_uid, nobody->pw_gid});
  // The build may lie where only root can go (a checkout under /root): the user runs a copy.
  test_support::TempFolder reachable;
  fs::permissions(reachable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(program(), reachable / "morlevan");
  for (const auto& user : users) {
    const std::string who = user ? "as nobody" : "as root";
    fresh_run();
    write_file(run_->dir() / "run.gif", kOldGif);
    std::vector<std::string> args = {"--no-config"};
    std::set<std::string> own = {"run.gif"};
    if (user) {
      // The user's own drive, beside the copy of the program, which has no data folder.
      fs::copy_file(font_file(), run_->dir() / "morlevan.fnt");
      for (const fs::path& file :
           {run_->dir(), run_->dir() / "run.gif", run_->dir() / "morlevan.fnt"})
        ASSERT_EQ(chown(file.c_str(), user->first, user->second), 0) << file;
      args.insert(args.end(), {"--drive", run_->dir().string()});
      own.insert("morlevan.fnt");
    }
    Launch launch;
    launch.dump_frames = false;
    launch.user = user;
    if (user) launch.program = reachable / "morlevan";
    // No end of its own: the run goes on until it is killed.
    std::vector<std::string> killed = args;
    killed.insert(killed.end(), {"--gif", "run.gif"});
    pid_t pid = run_->spawn(launch, killed);
    // Killed once its temporary file holds some frames.
    int fd = -1;
    struct stat written {};
    for (int i = 0; i < 1000 && written.st_size < 20000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd < 0) fd = temporary_file_of(pid, run_->dir());
      if (fd >= 0)
        stat(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), &written);
    }
    EXPECT_GE(written.st_size, 20000) << who << ": no temporary file grew";
    kill(pid, SIGKILL);
    EXPECT_EQ(run_->finish(pid).exit_code, 128 + SIGKILL) << who;
    EXPECT_EQ(test_support::read_file(run_->dir() / "run.gif"), kOldGif) << who;
    if (offers_unnamed_files(run_->dir())) {
      EXPECT_EQ(left_in(*run_), own) << who << ": a file was named";
    }
    // A later run writing into the folder leaves nothing of the killed one.
    std::vector<std::string> later_args = args;
    later_args.insert(later_args.end(), {"--frames", "2", "--gif", "later.gif"});
    RunResult later = run_->start(launch, later_args);
    EXPECT_EQ(later.exit_code, 0) << who << ": " << later.err;
    own.insert("later.gif");
    EXPECT_EQ(left_in(*run_), own) << who;
    EXPECT_EQ(test_support::read_file(run_->dir() / "run.gif"), kOldGif) << who;
  }
}

TEST_F(EditorRun, AGifDestinationThatIsNotARegularFileIsRefusedAndLeftAlone) {
  fs::create_directory(run_->dir() / "folder.gif");
  Launch headless;
  headless.dump_frames = false;
  for (const char* target : {"folder.gif", "/dev/full", "/dev/null"}) {
    RunResult r = run_->start(headless, {"--gif", target, "--frames", "10"});
    EXPECT_EQ(r.exit_code, 2) << target << ": " << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(std::string(target) + " is not a regular file"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_directory(run_->dir() / "folder.gif"));
  EXPECT_TRUE(fs::is_empty(run_->dir() / "folder.gif"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(left_in(*run_), std::set<std::string>{"folder.gif"});
  // Nothing was made beside the devices either (which root could have done).
  for (const auto& entry : fs::directory_iterator("/dev")) {
    std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind("full.", 0), 0u) << name;
    EXPECT_NE(name.rfind("null.", 0), 0u) << name;
  }
}

struct GifFailureCase {
  const char* what;
  std::vector<std::string> args;
  rlim_t file_size_limit;
};

TEST_F(EditorRun, AGifThatCannotBeWrittenEndsWithOneTheValuesAndTheFileAsItWas) {
  // 21 frames make a GIF of about 5 KB and 43 frames one of about 7 KB,
  // written when it is closed; 401 frames one of about 96 KB, written in
  // blocks during the run.
  const GifFailureCase cases[] = {
      {"at the close after the last frame", {"--frames", "20", "--keys", "10:right"}, 4 * 1024},
      {"at the close after the second Escape", {"--keys", "10:right 20:esc 40:esc"}, 4 * 1024},
      {"during the run", {"--frames", "400", "--keys", "10:right"}, 40 * 1024},
  };
  Values one = kStartValues;
  one[0] = 1;
  for (const GifFailureCase& c : cases) {
    for (bool existing : {true, false}) {
      fresh_run();
      if (existing) write_file(run_->dir() / "run.gif", kOldGif);
      Launch limited;
      limited.dump_frames = false;
      limited.file_size_limit = c.file_size_limit;
      std::vector<std::string> args = {"--gif", "run.gif"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult r = run_->start(limited, args);
      EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
      // One message, saying the GIF was lost and naming the file and the reason; the edits
      // are not lost.
      EXPECT_EQ(r.err, "morlevan: the GIF was lost: cannot write run.gif: File too large\n")
          << c.what;
      EXPECT_EQ(r.out, values_line(one)) << c.what;
      if (existing) {
        EXPECT_EQ(test_support::read_file(run_->dir() / "run.gif"), kOldGif) << c.what;
        EXPECT_EQ(left_in(*run_), std::set<std::string>{"run.gif"}) << c.what;
      } else {
        EXPECT_EQ(left_in(*run_), std::set<std::string>{}) << c.what;
      }
    }
  }
}

TEST_F(EditorRun, AGifReplacesTheFileWholeKeepingItsPermissionsOnlyWhenTheRunEndsWell) {
  write_file(run_->dir() / "run.gif", kOldGif);
  fs::permissions(run_->dir() / "run.gif",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Launch headless;
  headless.dump_frames = false;
  RunResult r = run_->start(headless, {"--gif", "run.gif", "--frames", "10"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string gif = test_support::read_file(run_->dir() / "run.gif");
  ASSERT_GT(gif.size(), 6u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.back(), ';');  // the trailer: the file is complete
  EXPECT_EQ(fs::status(run_->dir() / "run.gif").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(left_in(*run_), std::set<std::string>{"run.gif"});

  // A run that fails (no font) keeps the file as it was, and says why.
  fresh_run(false);
  write_file(run_->dir() / "run.gif", kOldGif);
  r = run_->start(headless, {"--gif", "run.gif", "--frames", "100"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(test_support::read_file(run_->dir() / "run.gif"), kOldGif);
  EXPECT_EQ(r.err, no_font_line(r.dir) +
                       "morlevan: the run failed, so its GIF was not saved as run.gif\n");
  EXPECT_EQ(run_->files(), (std::set<std::string>{"run.gif", "stdout.txt", "stderr.txt"}));
}

TEST_F(EditorRun, AFrameDumpThatCannotBeWrittenEndsWithOneTheValuesAndNoPartFile) {
  // The first frames are black and small; frames with the column and the bobs are not.
  Launch limited;
  limited.file_size_limit = 1024;
  RunResult r = run_->start(limited, {"--frames", "100", "--keys", "1:right"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(lines_of(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("morlevan: cannot write frames/"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
  Values one = kStartValues;
  one[0] = 1;
  EXPECT_EQ(r.out, values_line(one));
  // Every file in the folder is a whole frame.
  std::set<std::string> names = run_->files("frames");
  EXPECT_LT(names.size(), 100u);
  for (const std::string& name : names) {
    EXPECT_EQ(name.size(), 10u) << name;
    EXPECT_TRUE(read_png(run_->dir() / "frames" / name).has_value()) << name;
  }
}

TEST_F(EditorRun, ADumpFolderThatHoldsFramesIsRefusedAndKeptAsItWas) {
  RunResult r = start({"--frames", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::set<std::string> frames = run_->files("frames");
  std::string first = test_support::read_file(run_->frame_path(0));
  ASSERT_EQ(frames.size(), 4u);

  r = start({"--frames", "5"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(lines_of(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("frames already holds frames (000000.png)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(run_->files("frames"), frames);
  EXPECT_EQ(test_support::read_file(run_->frame_path(0)), first);

  // A folder with other files only is taken, and they stay.
  fresh_run();
  fs::create_directory(run_->dir() / "frames");
  write_file(run_->dir() / "frames" / "notes.txt", "mine");
  write_file(run_->dir() / "frames" / "00001.png", "five digits: not a frame");
  r = start({"--frames", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(run_->files("frames"), (std::set<std::string>{"000000.png", "000001.png", "000002.png",
                                                          "00001.png", "notes.txt"}));
  EXPECT_EQ(test_support::read_file(run_->dir() / "frames" / "notes.txt"), "mine");
}

struct PressCase {
  const char* keys;
  int value;  // the first value at the end
};

TEST_F(EditorRun, APressOfAKeyStillDownReachesTheProgram) {
  // The second press comes while the first tap (two frames long) still holds
  // the key: the key is released first, then pressed again.
  const PressCase cases[] = {
      {"10:right 11:right", 2},      {"11:right 10:right", 2},          {"10:right 10:right", 2},
      {"10:right:down 11:right", 2}, {"10:right 11:right 12:right", 3}, {"10:right 12:right", 2},
  };
  for (const PressCase& c : cases) {
    fresh_run();
    RunResult r = start({"--frames", "30", "--keys", c.keys});
    ASSERT_EQ(r.exit_code, 0) << c.keys << ": " << r.err;
    Values expected = kStartValues;
    expected[0] = static_cast<int>(c.value);
    EXPECT_EQ(r.out, values_line(expected)) << c.keys;
    EXPECT_EQ(r.err, "") << c.keys;
  }
}

// A key pressed at the start of frame 19 is read once its picture is shown;
// one pressed in the last frame is never read.
TEST_F(EditorRun, AKeyScriptedTooLateForTheLastFrameIsWarnedAbout) {
  RunResult r = start({"--frames", "20", "--keys", "10:right 19:kp6 20:left 30:esc:up"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Values two = kStartValues;
  two[0] = 2;
  EXPECT_EQ(r.out, values_line(two));
  EXPECT_EQ(r.err,
            "morlevan: warning: 2 --keys entries, the first '20:left', are too late for the last "
            "frame (20): the run ends before the program reads them\n");
}

TEST_F(EditorRun, AHeadlessRunWithoutAnEndSaysOnceThatItRunsUntilInterrupted) {
  const std::string notice = "it runs until interrupted (Ctrl+C)\n";
  for (const char* keys : {"", "5:right", "5:esc 6:esc"}) {
    fresh_run();
    pid_t pid = run_->spawn({"--keys", keys});
    // Well after the notice's frame (2 seconds after the last key).
    for (int i = 0; i < 500 && !fs::exists(run_->frame_path(300)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGTERM);
    RunResult r = run_->finish(pid);
    EXPECT_EQ(r.exit_code, 0) << keys << ": " << r.err;
    EXPECT_EQ(count_of(r.err, notice), 1u) << keys << ": " << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << keys << ": " << r.err;
  }
  // A run with an end of its own says nothing.
  const std::vector<std::vector<std::string>> ending = {{"--frames", "300"},
                                                        {"--keys", "20:esc 40:esc"}};
  for (const std::vector<std::string>& args : ending) {
    fresh_run();
    RunResult r = start(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << args[0];
  }
}

TEST_F(EditorRun, ValuesTakeThePastedLineAndSpacesAfterCommas) {
  Values given = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  const char* const forms[] = {
      "values: 5,6,7,8,9,10,11,12,13,14,15,16,17",
      "values:5,6,7,8,9,10,11,12,13,14,15,16,17",
      "5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17",
      "values: 5, 6,7,  8,\t9,10,11,12,13,14,15,16,17",
  };
  for (const char* form : forms) {
    fresh_run();
    RunResult r = start({"--values", form, "--frames", "10"});
    ASSERT_EQ(r.exit_code, 0) << form << ": " << r.err;
    EXPECT_EQ(r.out, values_line(given)) << form;
  }
  // The line the run printed, as it is but for its newline.
  fresh_run();
  RunResult r = start({"--values", values_line(given).substr(0, values_line(given).size() - 1),
                       "--frames", "10", "--keys", "5:right"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Values changed = given;
  changed[0] = 6;
  ASSERT_EQ(r.out, values_line(changed));
  std::string pasted = r.out.substr(0, r.out.size() - 1);
  fresh_run();
  r = start({"--values", pasted, "--frames", "10"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(changed));
}

// ---------------------------------------------------------------------------
// Keeping the values: --save, --load, --resume and --no-config. What the program
// keeps between runs goes to folders of the test.

class KeptValues : public EditorRun {
 protected:
  void SetUp() override {
    EditorRun::SetUp();
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
  }
  fs::path last_values() const { return home_ / "state" / "morlevan" / "last-values"; }
  test_support::TempFolder home_;
};

std::string values_file(const Values& v) {
  return "# x start 1, y start 1, x start 2, y start 2, x spacing 1, y spacing 1, x spacing 2, "
         "y spacing 2, x speed 1, y speed 1, x speed 2, y speed 2, number of bobs\n" +
         values_line(v);
}

TEST_F(KeptValues, SaveWritesTheValuesThatLoadStartsFrom) {
  Values edited = kStartValues;
  edited[1] = 2;
  RunResult r = start({"--keys", "20:down 25:right 30:right 40:esc 50:esc", "--save", "kept.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.out, values_line(edited));
  std::string saved = test_support::read_file(r.dir / "kept.txt");
  EXPECT_EQ(saved, values_file(edited));

  fresh_run();
  write_file(run_->dir() / "kept.txt", saved);
  r = start({"--load", "kept.txt", "--frames", "20"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(edited));
  // The editor starts from them: its column and its bobs.
  std::uint64_t f0 = first_bob_frame(edited);
  EXPECT_TRUE(
      same_picture(frame(20), editor_picture(Column(edited), edited, static_cast<long>(20 - f0))));
  // --save over an existing file replaces it whole, at the end of a run stopped by --frames.
  fresh_run();
  write_file(run_->dir() / "kept.txt", "the user's old values\n");
  r = start(
      {"--values", "5,6,7,8,9,10,11,12,13,14,15,16,17", "--frames", "5", "--save", "kept.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test_support::read_file(run_->dir() / "kept.txt"),
            values_file({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(left_in(*run_), (std::set<std::string>{"frames", "kept.txt"}));
}

struct BadValuesFile {
  const char* name;
  std::string text;
  std::string message;  // after "morlevan: --load: values.txt"
};

TEST_F(KeptValues, ADamagedValuesFileIsRefusedNamingTheLineBeforeAnythingStarts) {
  const BadValuesFile cases[] = {
      {"empty", "", ": the file is empty"},
      {"twelve", "values: 0,0,0,0,10,10,10,10,1,2,3,4\n",
       ":1: 13 comma-separated values are needed, got 12\n"},
      {"fourteen", "# kept\nvalues: 0,0,0,0,10,10,10,10,1,2,3,4,15,15\n",
       ":2: 13 comma-separated values are needed, got 14\n"},
      {"letters", "values: 0,0,0,0,10,10,10,10,1,2,3,4,fifteen\n",
       ":1: value 13 (number of bobs) is 'fifteen', not a whole number from 1 to 100\n"},
      {"out of range", "\nvalues: 0,0,0,0,10,10,10,10,1,2,3,400,15\n",
       ":2: value 12 (y speed 2) is 400, outside its range 0 to 360\n"},
      {"ten megabytes", std::string(10 * 1024 * 1024, '7'),
       ":1: the line is longer than 1024 characters; a values file has two short lines\n"},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\x40", 20),
       ":1: column 1 holds the byte 0x89, which has no place in a values file (it is not plain "
       "text)\n"},
  };
  for (const BadValuesFile& c : cases) {
    fresh_run();
    write_file(run_->dir() / "values.txt", c.text);
    RunResult r = start({"--load", "values.txt", "--frames", "10", "--save", "saved.txt"});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    std::string expected = "morlevan: --load: values.txt" + c.message;
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.name << ": " << r.err.substr(0, 200);
    EXPECT_EQ(lines_of(r.err), 1u) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(left_in(*run_), std::set<std::string>{"values.txt"}) << c.name;
    EXPECT_EQ(test_support::read_file(run_->dir() / "values.txt"), c.text) << c.name;
  }
  EXPECT_FALSE(fs::exists(last_values()));
}

TEST_F(KeptValues, StartValuesComeFromOnePlaceOnly) {
  write_file(run_->dir() / "v.txt", values_file(kStartValues));
  const std::vector<std::string> refused[] = {
      {"--load", "v.txt", "--values", "0,0,0,0,10,10,10,10,1,2,3,4,15"},
      {"--values", "0,0,0,0,10,10,10,10,1,2,3,4,15", "--load", "v.txt"},
      {"--resume", "--load", "v.txt"},
      {"--resume", "--values", "0,0,0,0,10,10,10,10,1,2,3,4,15"},
      {"--resume", "--no-config"},
  };
  for (const std::vector<std::string>& args : refused) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--frames", "5"});
    RunResult r = start(all);
    EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("give one of them"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(KeptValues, ASaveThatFailsAtTheEndEndsWithOneTheValuesAndTheFileAsItWas) {
  write_file(run_->dir() / "kept.txt", "old\n");
  Launch launch;
  launch.dump_frames = false;
  launch.file_size_limit = 100;  // the values file is longer
  RunResult r = run_->start(
      launch, {"--frames", "30", "--keys", "10:right", "--save", "kept.txt", "--no-config"});
  EXPECT_EQ(r.exit_code, 1);
  Values one = kStartValues;
  one[0] = 1;
  EXPECT_EQ(r.out, values_line(one));
  EXPECT_NE(r.err.find("morlevan: --save: cannot write kept.txt"), std::string::npos) << r.err;
  EXPECT_EQ(lines_of(r.err), 1u) << r.err;
  EXPECT_EQ(test_support::read_file(run_->dir() / "kept.txt"), "old\n");
  EXPECT_EQ(left_in(*run_), std::set<std::string>{"kept.txt"});
  // A destination that cannot be written at all is refused before the run.
  fresh_run();
  r = start({"--frames", "30", "--save", "no-folder/kept.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--save: cannot create a temporary file beside no-folder/kept.txt"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(KeptValues, ResumeStartsFromTheLastRunWhoseEditingEndedNormally) {
  // With nothing kept yet, the editor's own values, and a word about it.
  RunResult r = start({"--resume", "--frames", "5"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(kStartValues));
  EXPECT_NE(r.err.find("--resume: no run has kept its values yet"), std::string::npos) << r.err;

  Values kept = kStartValues;
  kept[0] = 2;
  fresh_run();
  r = start({"--frames", "40", "--keys", "10:right 20:right", "--keep-values"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.out, values_line(kept));
  EXPECT_EQ(test_support::read_file(last_values()), values_file(kept));

  // A run whose editing ended normally keeps its values for --resume even when an output
  // failed (its --save folder is gone at the end): the edits are the user's all the same.
  fresh_run();
  fs::create_directory(run_->dir() / "gone");
  pid_t pid =
      run_->spawn({"--keys", "10:right 11:down 12:right", "--save", "gone/v.txt", "--keep-values"});
  for (int i = 0; i < 500 && !fs::exists(run_->frame_path(40)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::remove_all(run_->dir() / "gone");
  kill(pid, SIGTERM);
  r = run_->finish(pid);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  kept = {1, 1, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
  EXPECT_EQ(r.out, values_line(kept));
  EXPECT_EQ(test_support::read_file(last_values()), values_file(kept));

  fresh_run();
  r = start({"--resume", "--frames", "20"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, values_line(kept));
  std::uint64_t f0 = first_bob_frame(kept);
  EXPECT_TRUE(
      same_picture(frame(20), editor_picture(Column(kept), kept, static_cast<long>(20 - f0))));
  // A damaged state file is refused as --load refuses one.
  write_file(last_values(), "values: 1,2,3\n");
  fresh_run();
  r = start({"--resume", "--frames", "5"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--resume: " + last_values().string() +
                       ":1: 13 comma-separated values are needed, got 3"),
            std::string::npos)
      << r.err;
}

TEST_F(KeptValues, NoConfigWritesNothingUnderTheConfigAndStateFolders) {
  RunResult r = start({"--no-config", "--frames", "20", "--keys", "5:right"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(home_ / "config"));
  EXPECT_FALSE(fs::exists(home_ / "state"));
  // With --keep-values a headless run keeps its values, and only those.
  fresh_run();
  r = start({"--frames", "20", "--keys", "5:right", "--keep-values"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(home_ / "config"));
  EXPECT_TRUE(fs::exists(last_values()));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(last_values().parent_path()), fs::directory_iterator()),
      1);
}

// A home folder that does not exist (a system user's HOME=/nonexistent) is
// never made, also by root: a run asked to keep its values, or to resume from
// them, is refused before anything starts, saying why.
TEST_F(KeptValues, AMissingHomeFolderIsNeverMadeAndARunThatNeedsItIsRefused) {
  const fs::path missing = home_ / "nonexistent";
  setenv("HOME", missing.c_str(), 1);
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  const std::string why =
      "the home folder " + missing.string() + " does not exist, and is not made";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--keep-values", "--frames", "5"},
       "morlevan: --keep-values: the values cannot be kept for --resume: " + why + "\n"},
      {{"--resume", "--frames", "5"}, "morlevan: --resume: " + why + "\n"},
  };
  for (const auto& [args, message] : cases) {
    fresh_run();
    RunResult r = start(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_FALSE(fs::exists(missing)) << args[0];
  }
  // A run that keeps nothing needs no home folder.
  fresh_run();
  RunResult r = start({"--frames", "5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(KeptValues, AnExportRunLeavesTheValuesThatAPersonEditedForResume) {
  fs::create_directories(last_values().parent_path());
  write_file(last_values(), values_file({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  const std::string edited = test_support::read_file(last_values());
  RunResult r = start(
      {"--frames", "20", "--values", "1,0,0,0,10,10,10,10,1,2,3,4,40", "--gif", "export.gif"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test_support::read_file(last_values()), edited);
}

TEST_F(KeptValues, ADanglingLinkAsAnOutputIsRefusedBeforeTheRunAndStaysALink) {
  for (const char* option : {"--save", "--gif"}) {
    fresh_run();
    fs::create_symlink("nowhere/file", run_->dir() / "link");
    RunResult r = start({"--frames", "5", option, "link"});
    EXPECT_EQ(r.exit_code, 2) << option;
    EXPECT_NE(
        r.err.find(std::string(option) + ": link is a symbolic link to a file that does not exist"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_symlink(run_->dir() / "link")) << option;
    EXPECT_EQ(left_in(*run_), std::set<std::string>{"link"}) << option;
  }
}

// The built-in image, drawn by the library at (100, 50) on the tweaked page.
class BuiltIn : public test_support::MachineTest {};

TEST_F(BuiltIn, TheBallChangesItsSixtyOnePixelsOnly) {
  set_graphics_mode();
  set_sinusbob(100, 50, lpBitmap);
  int changed = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int c = vga().page_pixel(wVideo_Offset, x, y);
      bool inside = x >= 100 && x < 112 && y >= 50 && y < 59;
      EXPECT_EQ(c, inside ? kBall[y - 50][x - 100] : 0) << x << "," << y;
      changed += c != 0;
    }
  EXPECT_EQ(changed, 61);
  for (int i = 0; i < 256; ++i) {
    std::uint32_t rgb = pc::dac_to_8bit(lpPalette[i].r) << 16 |
                        pc::dac_to_8bit(lpPalette[i].g) << 8 | pc::dac_to_8bit(lpPalette[i].b);
    EXPECT_EQ(rgb, palette_rgb(i)) << "colour " << i;
  }
}

}  // namespace
