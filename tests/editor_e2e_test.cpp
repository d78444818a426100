// End-to-end tests of the program `morlevan`, run headless with key scripts.
//
// Every expectation is computed here from the editor's rules: the column from
// the glyphs of morlevan.fnt (read by a decoder of our own), the bobs from the
// path formula over a sine table of our own and the ball image as a table of
// colour numbers, all shown through the built-in palette as the DAC turns it
// into 8-bit RGB. A frame's dump is then compared with that picture pixel by
// pixel.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "lib/SINBOBSX.h"
#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
using Values = std::array<int, 13>;
constexpr Values kStartValues = {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};

// ---------------------------------------------------------------------------
// Running the program.

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  fs::path dir;  // the run's current directory, frames under dir/frames
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path program() {
  return fs::path(MORLEVAN_BINARY_DIR) / "morlevan";
}
fs::path font_file() {
  return fs::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt";
}

class ProgramRun {
 public:
  explicit ProgramRun(bool with_font = true) : dir_(test_support::make_temp_dir()) {
    if (with_font) fs::copy_file(font_file(), dir_ / "morlevan.fnt");
  }
  ~ProgramRun() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const fs::path& dir() const { return dir_; }

  // Runs `morlevan --headless --dump-frames frames ARGS` in the run's folder,
  // or `morlevan ARGS` with no display to open a window on.
  RunResult start(std::vector<std::string> args, bool headless = true) {
    return finish(spawn(std::move(args), headless));
  }

  pid_t spawn(std::vector<std::string> args, bool headless = true) {
    std::vector<std::string> argv = {program().string()};
    if (headless) argv.insert(argv.end(), {"--headless", "--dump-frames", "frames"});
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      if (!headless) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
      }
      std::FILE* out = std::freopen("stdout.txt", "w", stdout);
      std::FILE* err = std::freopen("stderr.txt", "w", stderr);
      if (out == nullptr || err == nullptr) _exit(127);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
    return pid;
  }

  RunResult finish(pid_t pid) {
    RunResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_file(dir_ / "stdout.txt");
    result.err = read_file(dir_ / "stderr.txt");
    result.dir = dir_;
    return result;
  }

  fs::path frame_path(std::uint64_t frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frame));
    return dir_ / "frames" / name;
  }
  std::size_t frames_dumped() const {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "frames")) n += entry.is_regular_file();
    return n;
  }

 private:
  fs::path dir_;
};

struct Image {
  std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(kWidth * kHeight, 0);
  std::uint32_t at(int x, int y) const { return rgb[y * kWidth + x]; }
  bool operator==(const Image&) const = default;
};

std::optional<Image> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  if (image.width != kWidth || image.height != kHeight) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
  Image result;
  for (std::size_t i = 0; i < result.rgb.size(); ++i)
    result.rgb[i] =
        std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  return result;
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

// The ball, as colour numbers by row and column; 0 is transparent.
constexpr int kBall[9][12] = {
    {0, 0, 0, 6, 7, 8, 0, 0, 0, 0, 0, 0},      {0, 4, 6, 8, 10, 10, 10, 8, 0, 0, 0, 0},
    {0, 5, 7, 10, 12, 13, 12, 10, 0, 0, 0, 0}, {2, 5, 8, 10, 13, 15, 13, 10, 8, 0, 0, 0},
    {2, 5, 7, 10, 12, 13, 12, 10, 7, 0, 0, 0}, {1, 4, 6, 8, 10, 10, 10, 8, 6, 0, 0, 0},
    {0, 2, 4, 6, 7, 8, 7, 6, 0, 0, 0, 0},      {0, 1, 2, 4, 5, 5, 5, 4, 0, 0, 0, 0},
    {0, 0, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0}};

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
    std::string bytes = read_file(path);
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
  std::uint64_t delay = *rebuilt - 20;
  EXPECT_GE(delay, 72u);
  EXPECT_LE(delay, 72u + 4u);
  for (std::uint64_t n = 23; n + 3 < *rebuilt; ++n)
    EXPECT_TRUE(same_picture(frame(n), editor_picture(Column(kStartValues).set(1), kStartValues,
                                                      static_cast<long>(n - f0))))
        << "frame " << n;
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

TEST_F(EditorRun, WithoutADisplayTheWindowIsRefusedInOneLine) {
  RunResult r = run_->start({"--frames", "10"}, false);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST_F(EditorRun, SigintAndSigtermEndTheRunThroughTheExitSequence) {
  for (int signal : {SIGINT, SIGTERM}) {
    fresh_run();
    // No end of its own: the run goes on until the signal.
    pid_t pid = run_->spawn({"--keys", "5:right"});
    for (int i = 0; i < 200 && !fs::exists(run_->frame_path(20)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, signal);
    RunResult r = run_->finish(pid);
    EXPECT_EQ(r.exit_code, 0) << signal << ": " << r.err;
    Values one = kStartValues;
    one[0] = 1;
    EXPECT_EQ(r.out, values_line(one)) << signal;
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
