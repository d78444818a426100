// The window's logic apart from SDL: its keys, where it opens, how large it
// and its picture get, its kept settings, the numbered names of the files it
// writes on a key, the arrow presses that clicks, wheel steps and ten steps
// become, and the names it draws beside the editor's column.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/aids/commands.h"
#include "host/aids/edit_aids.h"
#include "host/aids/help_text.h"
#include "host/aids/key_feeder.h"
#include "host/core/atomic_file.h"
#include "host/core/window_config.h"
#include "host/keys/pc_keys.h"
#include "host/window/canvas.h"
#include "host/window/glyph_font.h"
#include "host/window/numbered_file.h"
#include "host/window/overlay.h"
#include "host/window/title_text.h"
#include "host/window/window_outputs.h"
#include "host/window/window_placement.h"
#include "host/window/window_state.h"
#include "lib/FONT.h"
#include "platform/interrupt_controller.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scanned_scene.h"
#include "tests/support/temp_folder.h"

namespace {

using pc::PcKey;

// ---------------------------------------------------------------------------
// Keys.

struct KeyCase {
  PcKey key;
  host::KeyModifiers mods;
  bool paused;
  // "" for a key passed to the PC, "held" for one held back, else the command's name and
  // what its action is given ("ten -10").
  std::string outcome;
};

std::string outcome_of(PcKey key, host::KeyModifiers mods, bool paused) {
  const host::KeyOutcome outcome = host::key_outcome(key, mods, paused);
  switch (outcome.kind) {
    case host::KeyOutcome::Kind::kPassed:
      return "";
    case host::KeyOutcome::Kind::kHeld:
      return "held";
    case host::KeyOutcome::Kind::kCommand:
      break;
  }
  std::string name(outcome.command->name);
  if (outcome.amount != 0) name += " " + std::to_string(outcome.amount);
  return name;
}

TEST(WindowKeys, KeepTheirOwnAndPassTheRestUnlessPaused) {
  const PcKey f1 = pc::make_key(0x3B), f2 = pc::make_key(0x3C), f5 = pc::make_key(0x3F);
  const PcKey f11 = pc::make_key(0x57), period = pc::make_key(0x34), a = pc::make_key(0x1E);
  const PcKey y = pc::make_key(0x15), z = pc::make_key(0x2C), h = pc::make_key(0x23);
  const host::KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false},
      shift{false, false, true}, ctrl_alt{true, true, false}, ctrl_shift{true, false, true};
  const KeyCase cases[] = {
      {PcKey::kEnter, alt, false, "fullscreen"},
      {PcKey::kEnter, none, false, ""},
      {f5, ctrl, false, "screenshot"},
      {f5, ctrl_alt, false, "record"},
      {f5, ctrl_shift, false, "record"},
      {f5, none, false, ""},
      {PcKey::kPause, none, false, "pause"},
      {PcKey::kPause, alt, true, "pause"},
      {f1, none, false, "help"},
      {f2, none, true, "save-values"},
      {PcKey::kRight, shift, false, "ten 10"},
      {PcKey::kLeft, shift, false, "ten -10"},
      {PcKey::kRight, none, false, ""},
      {PcKey::kRight, ctrl_shift, false, ""},
      {PcKey::kKeypad6, shift, false, ""},
      {period, none, false, ""},
      {f11, none, false, ""},
      // Paused: one frame on '.' or F11, every other key held back, ten steps too.
      {period, none, true, "step"},
      {f11, none, true, "step"},
      {PcKey::kRight, none, true, "held"},
      {PcKey::kRight, shift, true, "held"},
      {PcKey::kEscape, none, true, "held"},
      {a, none, true, "held"},
      {f1, none, true, "help"},
      // Undo and redo, which are presses for the PC too.
      {z, ctrl, false, "undo"},
      {z, ctrl_shift, false, "redo"},
      {y, ctrl, false, "redo"},
      {y, ctrl_shift, false, ""},
      {z, ctrl_alt, false, ""},
      {z, none, false, ""},
      {z, ctrl, true, "held"},
      {y, ctrl, true, "held"},
      // H by its position, paused or not, Shift or not; Ctrl+H and Alt+H are the PC's.
      {h, none, false, "effect-only"},
      {h, shift, false, "effect-only"},
      {h, none, true, "effect-only"},
      {h, ctrl, false, ""},
      {h, alt, false, ""},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(outcome_of(c.key, c.mods, c.paused), c.outcome)
        << std::hex << static_cast<int>(c.key) << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt
        << " shift " << c.mods.shift << " paused " << c.paused;
}

// ---------------------------------------------------------------------------
// Where the window opens.

struct PlaceCase {
  const char* what;
  host::PlacementRequest request;
  int width, height;
  // Empty when the placement names no position.
  std::optional<int> x, y;
  bool fullscreen;
  // Whether a notice is expected; its wording is checked once, after the loop.
  bool told;
};

// A desktop whose top left corner is at 0,0; the fields are x, y, width and height.
host::DesktopArea screen(int w, int h) {
  return {0, 0, w, h};
}

// Without a kept size the window opens at a whole multiple of the picture where one fits: 1024x768
// takes three times 320x240, 960x720, since four times would need 1280x960. A desktop of exactly
// 1280x960 still gets 960x720, which leaves room for the title bar. With square pixels the unit is
// 320x200, so three times is 960x600.
TEST(WindowPlacement, FollowsTheOptionsThenTheKeptSettingsThenTheDesktop) {
  // The fields are width, height, x, y and fullscreen.
  host::WindowConfig kept{500, 400, 40, 50, false};
  host::WindowConfig kept_full{500, 400, 40, 50, true};
  // 500 wide from x 900 would run to 1400 on a desktop 1024 wide. The size is kept and the
  // position dropped, x and y together.
  host::WindowConfig kept_off_screen{500, 400, 900, 50, false};
  host::WindowConfig kept_large{1600, 1200, 0, 0, false};
  // The usable area and the desktop are set to the same rectangle, so this table does not tell the
  // two apart.
  auto req = [](std::optional<int> scale, bool full, bool aspect,
                std::optional<host::WindowConfig> remembered, std::optional<host::DesktopArea> d) {
    host::PlacementRequest r;
    r.scale = scale;
    r.fullscreen = full;
    r.keep_aspect = aspect;
    r.remembered = remembered;
    r.usable = d;
    r.desktop = d;
    return r;
  };
  const PlaceCase cases[] = {
      {"largest fit", req({}, false, true, {}, screen(1024, 768)), 960, 720, {}, {}, false, false},
      {"room for a title bar",
       req({}, false, true, {}, screen(1280, 960)),
       960,
       720,
       {},
       {},
       false,
       false},
      {"square pixels",
       req({}, false, false, {}, screen(1024, 768)),
       960,
       600,
       {},
       {},
       false,
       false},
      {"small desktop", req({}, false, true, {}, screen(300, 200)), 224, 168, {}, {}, false, false},
      {"tiny desktop", req({}, false, true, {}, screen(40, 30)), 40, 30, {}, {}, false, false},
      {"unknown desktop", req({}, false, true, {}, {}), 960, 720, {}, {}, false, false},
      {"--scale", req(2, false, true, {}, screen(1024, 768)), 640, 480, {}, {}, false, false},
      {"--scale too large",
       req(4, false, true, {}, screen(1024, 768)),
       960,
       720,
       {},
       {},
       false,
       true},
      {"--scale too large in fullscreen",
       req(4, true, true, {}, screen(1024, 768)),
       960,
       720,
       {},
       {},
       true,
       false},
      {"kept", req({}, false, true, kept, screen(1024, 768)), 500, 400, 40, 50, false, false},
      {"kept fullscreen", req({}, false, true, kept_full, screen(1024, 768)), 500, 400, 40, 50,
       true, false},
      {"--scale over kept", req(1, false, true, kept_full, screen(1024, 768)), 320, 240, 40, 50,
       false, false},
      {"--fullscreen over kept", req({}, true, true, kept, screen(1024, 768)), 500, 400, 40, 50,
       true, false},
      {"kept off the desktop",
       req({}, false, true, kept_off_screen, screen(1024, 768)),
       500,
       400,
       {},
       {},
       false,
       false},
      {"kept larger than the desktop",
       req({}, false, true, kept_large, screen(1024, 768)),
       960,
       720,
       0,
       {},
       false,
       false},
  };
  for (const PlaceCase& c : cases) {
    host::Placement p = host::place_window(c.request);
    EXPECT_EQ(p.width, c.width) << c.what;
    EXPECT_EQ(p.height, c.height) << c.what;
    // For this row only the size, the fullscreen flag and the notice are compared; the x and y in
    // the table are not.
    if (std::string(c.what) != "kept larger than the desktop") {
      EXPECT_EQ(p.x, c.x) << c.what;
      EXPECT_EQ(p.y, c.y) << c.what;
    }
    EXPECT_EQ(p.fullscreen, c.fullscreen) << c.what;
    // A scale that does not fit is cut to 960x720 either way, but the notice is expected only for
    // a window: the same request in fullscreen says nothing.
    EXPECT_EQ(!p.notice.empty(), c.told) << c.what << ": " << p.notice;
  }
  // Four times 320x240 is the 1280x960 of the message.
  EXPECT_EQ(host::place_window(req(4, false, true, {}, screen(1024, 768))).notice,
            "--scale 4 asks for a 1280x960 window, larger than the desktop's 1024x768; it opens "
            "at 960x720");
}

// The window is never made smaller than the picture at 1x (the default size on a desktop too
// small for that), whatever size was kept.
struct LeastCase {
  const char* what;
  host::WindowConfig kept;
  bool keep_aspect;
  host::DesktopArea desktop;
  int width, height;          // the size it opens at
  // Set apart from the opening size, because a larger kept window still has the 1x picture as its
  // least.
  int min_width, min_height;  // the least it is made
};

// Each side is raised on its own: a kept 900x10 opens at 900x240, its width untouched and the
// shape not restored. With square pixels the least is 320x200. On a 300x200 desktop 320x240 does
// not fit, so the least becomes 224x168, the size such a desktop gets by default in the test
// above.
TEST(WindowPlacement, NeverOpensBelowThePictureAtOneTimesWhateverWasKept) {
  const LeastCase cases[] = {
      {"a kept 1x1", {1, 1, {}, {}, false}, true, screen(1024, 768), 320, 240, 320, 240},
      {"with square pixels", {1, 1, {}, {}, false}, false, screen(1024, 768), 320, 200, 320, 200},
      {"one side too small", {900, 10, {}, {}, false}, true, screen(1024, 768), 900, 240, 320, 240},
      {"kept at the least", {320, 240, {}, {}, false}, true, screen(1024, 768), 320, 240, 320, 240},
      {"kept larger", {500, 400, {}, {}, false}, true, screen(1024, 768), 500, 400, 320, 240},
      {"a desktop too small for 1x",
       {1, 1, {}, {}, false},
       true,
       screen(300, 200),
       224,
       168,
       224,
       168},
  };
  for (const LeastCase& c : cases) {
    host::PlacementRequest r;
    r.keep_aspect = c.keep_aspect;
    r.remembered = c.kept;
    r.usable = r.desktop = c.desktop;
    host::Placement p = host::place_window(r);
    EXPECT_EQ(p.width, c.width) << c.what;
    EXPECT_EQ(p.height, c.height) << c.what;
    EXPECT_EQ(p.min_width, c.min_width) << c.what;
    EXPECT_EQ(p.min_height, c.min_height) << c.what;
  }
}

// ---------------------------------------------------------------------------
// How large the window and its picture get: no larger than all the displays
// together, whatever another client makes the window.

struct BoundCase {
  const char* what;
  std::vector<host::DesktopArea> displays;
  host::PixelSize bound;
};

// The bound runs from the smallest to the largest edge on each axis. A display at x -1024 beside
// one ending at 1920 gives 2944 across, and one 1024 high starting at 200 gives 1224 down. An
// empty display at 5000,5000 would stretch the bound to there if it counted. The result never
// falls below 320x240, and with no display known it is 8192x8192.
TEST(WindowBound, IsTheExtentOfAllTheDisplays) {
  const BoundCase cases[] = {
      {"none known", {}, {8192, 8192}},
      {"one", {{0, 0, 1024, 768}}, {1024, 768}},
      {"side by side", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {3200, 1080}},
      {"one left of the first, one lower",
       {{0, 0, 1920, 1080}, {-1024, 200, 1024, 1024}},
       {2944, 1224}},
      {"an empty display left out", {{0, 0, 800, 600}, {5000, 5000, 0, 0}}, {800, 600}},
      {"smaller than the picture at 1x", {{0, 0, 300, 200}}, {320, 240}},
  };
  for (const BoundCase& c : cases) EXPECT_EQ(host::window_bound(c.displays), c.bound) << c.what;
}

struct PictureCase {
  const char* what;
  int w, h;
  // True shapes the picture 4:3, false gives it square pixels, which is 8:5.
  bool keep_aspect;
  host::PixelSize bound;
  host::PictureRect picture;
};

// Half of what is left over goes before the picture. In 1000x480 a 4:3 picture is 640x480 and
// starts at (1000 - 640) / 2 = 180. In 16000x16000 the bound of 1024x768 limits it, and it starts
// at 7488,7616. A 4000x600 window is limited by its own height, 600, below the bound's 768. An
// area of nothing still gives a 1x1 picture, so no side is ever zero.
TEST(WindowBound, ThePictureIsTheLargestOfItsShapeWithinTheAreaAndTheBoundCentred) {
  const host::PixelSize screen{1024, 768};
  const PictureCase cases[] = {
      {"an exact fit", 640, 480, true, screen, {0, 0, 640, 480}},
      {"wider than 4:3", 1000, 480, true, screen, {180, 0, 640, 480}},
      {"taller than 4:3", 640, 700, true, screen, {0, 110, 640, 480}},
      {"square pixels", 640, 480, false, screen, {0, 40, 640, 400}},
      {"the whole screen", 1024, 768, true, screen, {0, 0, 1024, 768}},
      {"a huge window", 16000, 16000, true, screen, {7488, 7616, 1024, 768}},
      {"a huge window, square pixels", 16000, 16000, false, screen, {7488, 7680, 1024, 640}},
      {"wider than the bound only", 4000, 600, true, screen, {1600, 0, 800, 600}},
      {"no area", 0, 0, true, screen, {0, 0, 1, 1}},
  };
  for (const PictureCase& c : cases)
    EXPECT_EQ(host::picture_rect(c.w, c.h, c.keep_aspect, c.bound), c.picture) << c.what;
}

// ---------------------------------------------------------------------------
// The title as X clients that read Latin-1 get it.

TEST(WindowTitle, Latin1KeepsItsOwnCharactersMakesDashesPlainAndMarksTheRest) {
  struct Case {
    const char* what;
    std::string utf8, latin1;
  };
  const Case cases[] = {
      {"plain text", "Morlevan", "Morlevan"},
      {"the em dash", "Morlevan \u2014 x start 1: 0", "Morlevan - x start 1: 0"},
      {"two em dashes", "a \u2014 b \u2014 paused", "a - b - paused"},
      {"the en dash", "1\u20132", "1-2"},
      {"Latin-1's own letters", "caf\u00e9 \u00ff", "caf\xe9 \xff"},
      {"beyond Latin-1", "\u2026\u20ac\U0001F600x", "???x"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"a sequence cut short", "a\xe2\x80", "a??"},
      {"an overlong slash", "\xc0\xaf", "??"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::latin1_title(c.utf8), c.latin1) << c.what;
}

// ---------------------------------------------------------------------------
// The kept settings.

TEST(WindowConfig, WrittenTextIsReadBack) {
  // The three differ in what may be left out or be unusual: a full set, one without a position,
  // and the smallest size with a negative position, as on a display left of and above the first.
  for (const host::WindowConfig& c :
       {host::WindowConfig{960, 720, 32, 24, false}, host::WindowConfig{320, 240, {}, {}, true},
        host::WindowConfig{1, 1, -100, -200, false}}) {
    host::WindowConfig read;
    std::string why;
    ASSERT_TRUE(host::parse_window_config(host::window_config_text(c), read, why)) << why;
    EXPECT_EQ(read, c);
  }
}

struct ConfigCase {
  // Holds its own length, so the case with a zero byte reaches the parser whole.
  std::string text;
  std::string why;
};

// A fault in a line is told before anything missing from the file: "height 10" and "colour blue"
// lack a width, yet the unknown setting is the reason given. A position is all or nothing, so an x
// without a y is refused too.
TEST(WindowConfig, ADamagedFileIsRefusedAsAWhole) {
  const ConfigCase cases[] = {
      {"", "no width line"},
      {"width 10\nheight 10\n", "no fullscreen line"},
      {"width 10\nheight 10\nfullscreen 2\n",
       "line 3: fullscreen is '2', not a whole number from 0 to 1"},
      {"width 0\nheight 10\nfullscreen 0\n",
       "line 1: width is '0', not a whole number from 1 to 32768"},
      {"width 99999999999999\n",
       "line 1: width is '99999999999999', not a whole number from 1 to 32768"},
      {"width ten\n", "line 1: width is 'ten', not a whole number from 1 to 32768"},
      {"width\n", "line 1: width is '', not a whole number from 1 to 32768"},
      {"width 10\nwidth 10\n", "line 2: width is given twice"},
      {"height 10\ncolour blue\n", "line 2: unknown setting 'colour'"},
      {"width 10\nheight 10\nx 5\nfullscreen 0\n", "a position needs both x and y"},
      {std::string("width 1\0\n", 9), "line 1: not text"},
  };
  for (const ConfigCase& c : cases) {
    // 7x7 stands in no case, so finding it afterwards shows that a refused file changes no field,
    // not even those of the sound lines ahead of the fault.
    host::WindowConfig read{7, 7, {}, {}, false};
    std::string why;
    EXPECT_FALSE(host::parse_window_config(c.text, read, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    // The extra brackets are needed: the macro would take the commas within the braces as
    // separating its own arguments.
    EXPECT_EQ(read, (host::WindowConfig{7, 7, {}, {}, false}));
  }
}

// A kept 1x1 is a valid file (a window made that small by hand), but the window opens at the
// least size.
TEST(WindowConfig, AKeptOneByOneOpensAtTheLeastSize) {
  const test_support::TempFolder dir;
  std::string path = (dir / "window.conf").string();
  std::ofstream(path) << "width 1\nheight 1\nfullscreen 0\n";
  std::string warning;
  host::PlacementRequest r;
  r.remembered = host::read_window_config(path, warning);
  EXPECT_EQ(warning, "");
  ASSERT_EQ(r.remembered, (host::WindowConfig{1, 1, {}, {}, false}));
  r.usable = r.desktop = screen(1024, 768);
  host::Placement p = host::place_window(r);
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 240);
}

TEST(WindowConfig, AMissingFileIsNoWarningAndAWrittenOneIsReadBack) {
  const test_support::TempFolder dir;
  std::string path = (dir / "deeper" / "morlevan" / "window.conf").string();
  std::string warning, error;
  EXPECT_FALSE(host::read_window_config(path, warning).has_value());
  EXPECT_EQ(warning, "");
  host::WindowConfig c{640, 480, 10, 20, true};
  ASSERT_TRUE(host::write_window_config(path, c, error)) << error;
  EXPECT_EQ(host::read_window_config(path, warning), c);
  EXPECT_EQ(warning, "");
}

// ---------------------------------------------------------------------------
// The numbered names of the files written on a key, claimed when chosen.

class NumberedNames : public testing::Test {
 protected:
  std::string prefix() const { return (dir / "morlevan-").string(); }
  std::string name(const char* number) const {
    return (dir / (std::string("morlevan-") + number + ".png")).string();
  }
  std::optional<host::NumberedFile> claim() {
    std::string error;
    std::optional<host::NumberedFile> file = host::NumberedFile::claim(prefix(), ".png", error);
    EXPECT_TRUE(file.has_value()) << error;
    return file;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    return names;
  }
  test_support::TempFolder dir;
};

TEST_F(NumberedNames, AClaimCreatesTheFirstFreeNameAndHoldsItUntilReleased) {
  // The number is passed over because a file has the name, whatever it contains.
  std::ofstream(name("0001")) << "taken";
  // A dangling link takes its name too: writing through it would create its target.
  std::filesystem::create_symlink(dir / "nowhere", name("0002"));
  std::optional<host::NumberedFile> a = claim();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), name("0003"));
  // The claim is the empty file itself, made at once; that is how others see that the name is
  // taken.
  EXPECT_EQ(std::filesystem::file_size(a->name()), 0u);
  // Held, the name is taken for the next claim, in this process or another.
  std::optional<host::NumberedFile> b = claim();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name(), name("0004"));
  a.reset();
  EXPECT_FALSE(std::filesystem::exists(name("0003"))) << "a dropped claim leaves its file";
  // The search takes the lowest free number, not the one after the last given: 0003 is free again
  // although 0004 is still held.
  std::optional<host::NumberedFile> c = claim();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name(), name("0003"));
}

// The claimed file is what host::AtomicFile replaces; a write that fails or is given up
// leaves nothing, one that is done stays, and so does anything put in the claim's place.
TEST_F(NumberedNames, AWrittenNameStaysAndAFailedOrDroppedOneLeavesNothing) {
  {
    std::optional<host::NumberedFile> dropped = claim();
    ASSERT_TRUE(dropped);
    std::string error;
    // Declared after the claim and so destroyed before it: the unfinished write is gone by the
    // time the claim tidies up its own file.
    std::unique_ptr<host::AtomicFile> file = host::AtomicFile::create(dropped->name(), error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->write("half", 4, error)) << error;
    file->abandon();  // as a failed write ends
  }
  // Empty altogether: neither the claimed file nor a temporary one beside it is left.
  EXPECT_EQ(files(), std::set<std::string>{});
  {
    std::optional<host::NumberedFile> written = claim();
    ASSERT_TRUE(written);
    std::string error;
    ASSERT_TRUE(host::write_file_atomically(written->name(), "done", 4, error)) << error;
    // Marks the file as finished, so the end of the claim leaves it in place.
    written->keep();
  }
  {
    // Not kept, but what is there now is not the empty file claimed.
    std::optional<host::NumberedFile> replaced = claim();
    ASSERT_TRUE(replaced);
    // The kept file above holds 0001, and the dropped claim gave its number back.
    EXPECT_EQ(replaced->name(), name("0002"));
    std::string error;
    ASSERT_TRUE(host::write_file_atomically(replaced->name(), "other", 5, error)) << error;
  }
  EXPECT_EQ(files(), (std::set<std::string>{"morlevan-0001.png", "morlevan-0002.png"}));
  // The later claim wrote "other" to its own name and left this one alone.
  EXPECT_EQ(test_support::read_file(name("0001")), "done");
}

// Claims made at once, from many threads, as two windows in one folder make them: every
// name is claimed once.
TEST_F(NumberedNames, ClaimsMadeAtOnceGetDifferentNames) {
  // Eight threads with 25 names each take 200 numbers in a fresh folder, hence the 0200 expected
  // at the end.
  constexpr int kThreads = 8, kEach = 25;
  // Holds each thread until all eight have arrived, so that their claims really overlap.
  std::latch start(kThreads);
  // Sized before the threads start, and each thread adds to its own inner list only, so no lock is
  // needed.
  std::vector<std::vector<std::string>> claimed(kThreads);
  std::vector<std::thread> threads;
  // The lambda below takes the thread's number by value, because the loop goes on counting while
  // the thread runs.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        std::optional<host::NumberedFile> file = host::NumberedFile::claim(prefix(), ".png", error);
        // An assertion cannot end the test from here; a thread that stops early leaves the total
        // short of 200, which is caught after the join.
        if (!file) return;
        // Without this the claim would give up its name at the end of the round, and another
        // thread could rightly take it again.
        file->keep();
        claimed[t].push_back(file->name());
      }
    });
  // The lists may be read only once the threads that fill them have ended.
  for (std::thread& t : threads) t.join();
  std::vector<std::string> all;
  for (const auto& names : claimed) all.insert(all.end(), names.begin(), names.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // Puts equal names next to each other for the search below. It also makes the last entry the
  // highest: 200 different names ending at 0200 leave no number out.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a name claimed twice";
  EXPECT_EQ(all.back(), name("0200"));
}

// F2, Ctrl+F5 and a recording from a folder deeper than the longest path the system takes
// in one call: every file is made through the folder's descriptor.
TEST_F(NumberedNames, TheWindowsFilesAreWrittenInAFolderDeeperThanAPath) {
  test_support::DeepFolder deep(dir);
  ASSERT_TRUE(deep.made());
  host::WindowState state;
  host::WindowOutputs outputs(state, deep.path(), host::ExportScale{});
  host::ParameterValues values{};
  values[0] = 7;
  outputs.save_values(values);
  EXPECT_NE(deep.read("morlevan-values-0001.txt").find('7'), std::string::npos);
  outputs.save_screenshot(std::vector<std::uint32_t>(320 * 200, 0x00FF8000u));
  EXPECT_EQ(deep.read("morlevan-0001.png").substr(1, 3), "PNG");
  outputs.toggle_recording();
  test_support::Scene scene;
  test_support::ScannedFrames frames;
  for (std::uint64_t f = 0; f < 4; ++f) outputs.record(f, frames.scan(scene));
  outputs.toggle_recording();
  EXPECT_EQ(deep.read("morlevan-0001.gif").substr(0, 3), "GIF");
  EXPECT_EQ(outputs.finish(0), 0) << "a write failed";
}

TEST_F(NumberedNames, NoClaimWhereNoFileCanBeMadeOrEveryNumberIsTaken) {
  std::string error;
  // With the folder missing no number can work, so the first name tried is the one in the message,
  // with the system's reason.
  EXPECT_FALSE(host::NumberedFile::claim((dir / "missing" / "morlevan-").string(), ".png", error));
  EXPECT_EQ(error, "cannot create " + (dir / "missing" / "morlevan-0001.png").string() +
                       ": No such file or directory");
  // Fills every number the search may try, 0001 to 9999, so that it has to give up.
  for (int n = 1; n <= host::kMaxFileNumber; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    // Each file gets its own short-lived stream, so no more than one is open at a time.
    std::ofstream(name(number)).put('x');
  }
  EXPECT_FALSE(host::NumberedFile::claim(prefix(), ".png", error));
  EXPECT_EQ(error, "no free name left: " + name("0001") + " to " + name("9999") + " are all taken");
}

// ---------------------------------------------------------------------------
// One queue of keys: a person's keys and the aids' arrow presses, one a frame.

class Feeder : public testing::Test {
 protected:
  static constexpr pc::Picoseconds kFramePs = 14'000'000'000;

  // `frames` frame starts, the program reading every byte the keyboard sends and the editor
  // taking each arrow's make code as the editor does; the arrow made in each frame (none:
  // kEscape, which no case presses).
  std::vector<PcKey> run(int frames) {
    std::vector<PcKey> pressed;
    for (int f = 0; f < frames; ++f) {
      const pc::Picoseconds start = frame_++ * kFramePs;
      clock.advance_to(start);
      feeder.frame_started(keyboard, start, editor);
      PcKey made = PcKey::kEscape;
      for (std::uint8_t byte : read_bytes_until(start + kFramePs - 1)) {
        if (byte == 0xE0) {
          extended_ = true;
          continue;
        }
        const bool extended = std::exchange(extended_, false);
        if (!extended || (byte & 0x80) != 0) continue;
        for (PcKey k : {PcKey::kUp, PcKey::kDown, PcKey::kLeft, PcKey::kRight})
          if ((static_cast<unsigned>(k) & 0xFF) == byte) {
            EXPECT_EQ(made, PcKey::kEscape) << "two arrows in one frame";
            made = k;
            take(k);
          }
      }
      pressed.push_back(made);
      // At the frame's end, as the front ends do once they took the events.
      feeder.pass_typed(keyboard, start + kFramePs - 1);
    }
    return pressed;
  }
  // The bytes the keyboard sends until `until`, each read at once as the program's handler does.
  std::vector<std::uint8_t> read_bytes_until(pc::Picoseconds until) {
    std::vector<std::uint8_t> bytes;
    for (;;) {
      pc::Timer* next = nullptr;
      for (pc::Timer* t : keyboard.timers())
        if (t->due() <= until && (next == nullptr || t->due() < next->due())) next = t;
      if (next == nullptr) return bytes;
      clock.advance_to(next->due());
      next->fire();
      if ((keyboard.read(pc::Keyboard::kStatusPort) & 1) != 0)
        bytes.push_back(keyboard.read(pc::Keyboard::kDataPort));
    }
  }
  // The arrows pressed until the feeder is idle, in their order.
  std::vector<PcKey> run_until_idle() {
    std::vector<PcKey> pressed;
    for (int f = 0; f < 2000 && !feeder.idle(); ++f)
      for (PcKey k : run(1))
        if (k != PcKey::kEscape) pressed.push_back(k);
    return pressed;
  }
  // The editor's answer to an arrow: the marker round the column, the value within its limits.
  void take(PcKey k) {
    const int n = host::kParameterCount;
    auto& value = editor.values[static_cast<std::size_t>(editor.selected)];
    const host::Parameter& p = host::kParameters[static_cast<std::size_t>(editor.selected)];
    if (k == PcKey::kUp) editor.selected = (editor.selected + n - 1) % n;
    if (k == PcKey::kDown) editor.selected = (editor.selected + 1) % n;
    if (k == PcKey::kRight && value < p.max) ++value;
    if (k == PcKey::kLeft && value > p.min) --value;
  }
  static std::vector<PcKey> presses(std::vector<PcKey> keys, int frames) {
    while (static_cast<int>(keys.size()) < frames) keys.push_back(PcKey::kEscape);
    return keys;
  }
  static std::vector<PcKey> repeated(PcKey key, int times) {
    return std::vector<PcKey>(static_cast<std::size_t>(times), key);
  }

  pc::VirtualClock clock;
  pc::InterruptController pic{clock};
  pc::Keyboard keyboard{clock, pic.line(1)};
  host::KeyFeeder feeder;
  host::KeyFeeder::EditorState editor{0, {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15}};
  std::uint64_t frame_ = 0;
  bool extended_ = false;
};

TEST_F(Feeder, TenStepsAreTenPressesOneAFrame) {
  feeder.change(10);
  EXPECT_TRUE(feeder.feeding());
  EXPECT_EQ(run(12), presses(repeated(PcKey::kRight, 10), 12));
  feeder.change(-3);
  EXPECT_EQ(run_until_idle(), repeated(PcKey::kLeft, 3));
  EXPECT_EQ(editor.values[0], 7);
  EXPECT_FALSE(feeder.feeding());
  // A person's keys alone keep the pace.
  feeder.typed(PcKey::kRight, true);
  EXPECT_FALSE(feeder.feeding());
  run(1);
  EXPECT_FALSE(feeder.feeding());
}

TEST_F(Feeder, ASelectionGoesTheShorterWayRoundTheColumn) {
  feeder.select(4);
  EXPECT_EQ(run(5), presses(repeated(PcKey::kDown, 4), 5));
  feeder.select(11);
  // From 4 to 11: 7 down or 6 up.
  EXPECT_EQ(run_until_idle(), repeated(PcKey::kUp, 6));
  EXPECT_EQ(editor.selected, 11);
}

// Each change is planned from what the changes before it left, and sends nothing past a limit.
TEST_F(Feeder, EachChangeStartsFromWhatTheOnesBeforeItLeft) {
  editor.values[0] = 355;
  feeder.change(10);    // five presses reach 360
  feeder.select(12);    // one up from 0
  feeder.change(-100);  // bobs 15 down to 1: 14 presses
  feeder.move(1);       // from 12 down round to 0
  feeder.set(2);        // x start 1 from 360 to 2
  std::vector<PcKey> expected = repeated(PcKey::kRight, 5);
  expected.push_back(PcKey::kUp);
  for (PcKey k : repeated(PcKey::kLeft, 14)) expected.push_back(k);
  expected.push_back(PcKey::kDown);
  for (PcKey k : repeated(PcKey::kLeft, 358)) expected.push_back(k);
  EXPECT_EQ(run_until_idle(), expected);
  EXPECT_EQ(editor.selected, 0);
  EXPECT_EQ(editor.values[0], 2);
  EXPECT_EQ(editor.values[12], 1);
}

// A person's key behind an aid's change goes down once the change's presses are taken, and
// a change behind a person's key starts from where that key left the editor.
TEST_F(Feeder, APersonsKeysAndTheAidsChangesTakeTheirTurnsInOrder) {
  feeder.set(5);
  feeder.typed(PcKey::kDown, true);
  feeder.change(3);  // on the entry Down selected
  feeder.typed(PcKey::kDown, false);
  std::vector<PcKey> pressed;
  std::vector<int> frames;
  for (int f = 0; f < 40; ++f)
    for (PcKey k : run(1))
      if (k != PcKey::kEscape) {
        pressed.push_back(k);
        frames.push_back(f);
      }
  // The Down waits until the editor has shown the last Right: the history follows an
  // undo's presses until then, and would take the Down's change for one of them.
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(frames[5] - frames[4], 1 + host::KeyFeeder::kSettleFrames);
  std::vector<PcKey> expected = repeated(PcKey::kRight, 5);
  expected.push_back(PcKey::kDown);
  for (PcKey k : repeated(PcKey::kRight, 3)) expected.push_back(k);
  EXPECT_EQ(pressed, expected);
  EXPECT_EQ(editor.values[0], 5);
  EXPECT_EQ(editor.values[1], 3);
  EXPECT_TRUE(feeder.idle());
}

TEST_F(Feeder, TypedKeysWaitForRoomInTheKeyboardsBufferInTheirOrder) {
  // Twelve taps of Right at once, as a page gets them between two animation frames: each
  // sends E0 4D, then E0 CD.
  for (int i = 0; i < 12; ++i) {
    feeder.typed(PcKey::kRight, true);
    feeder.typed(PcKey::kRight, false);
  }
  feeder.typed(PcKey::kDown, true);
  feeder.frame_started(keyboard, 0, editor);
  // Only as many changes as leave room for the longest one: 12 bytes, three taps; the program
  // has read nothing yet, so nothing more goes until it has.
  EXPECT_EQ(keyboard.bytes_waiting(), 12u);
  EXPECT_EQ(feeder.waiting(), 19u);
  feeder.pass_typed(keyboard, 1);
  EXPECT_EQ(feeder.waiting(), 19u);
  EXPECT_FALSE(keyboard.is_down(PcKey::kDown));
  // A lost focus lets go of every key, after the changes before it.
  feeder.release_typed();
  EXPECT_EQ(feeder.waiting(), 20u);
}

// Keys of one byte each (q to p, a to l): changes pass while 6 bytes, the longest change,
// still fit in the keyboard's 16: eleven of them, and the twelfth waits.
TEST_F(Feeder, TheBufferKeepsRoomForTheLongestChange) {
  const std::vector<PcKey> letters = {
      host::pc_key_named("q").value(), host::pc_key_named("w").value(),
      host::pc_key_named("e").value(), host::pc_key_named("r").value(),
      host::pc_key_named("t").value(), host::pc_key_named("y").value(),
      host::pc_key_named("u").value(), host::pc_key_named("i").value(),
      host::pc_key_named("o").value(), host::pc_key_named("p").value(),
      host::pc_key_named("a").value(), host::pc_key_named("s").value(),
      host::pc_key_named("d").value(), host::pc_key_named("f").value()};
  for (PcKey k : letters) feeder.typed(k, true);
  feeder.pass_typed(keyboard, 0);
  EXPECT_EQ(keyboard.bytes_waiting(), 11u);
  EXPECT_EQ(feeder.waiting(), letters.size() - 11);
  EXPECT_TRUE(keyboard.is_down(letters[10]));
  EXPECT_FALSE(keyboard.is_down(letters[11]));
}

// Ten thousand keys wait and none is lost; past the queue's room a key down or a change is
// refused and said so, once; a key up is always taken, so no key stays down.
TEST_F(Feeder, HoldsTenThousandKeysAndRefusesAKeyPastItsRoomWithANotice) {
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(feeder.typed(PcKey::kRight, true));
    ASSERT_TRUE(feeder.typed(PcKey::kRight, false));
  }
  EXPECT_EQ(feeder.waiting(), 10000u);
  EXPECT_FALSE(feeder.take_refusal());
  while (feeder.waiting() < host::KeyFeeder::kMostWaiting) ASSERT_TRUE(feeder.change(1));
  EXPECT_FALSE(feeder.typed(PcKey::kLeft, true));
  EXPECT_FALSE(feeder.set(3));
  EXPECT_TRUE(feeder.take_refusal());
  EXPECT_FALSE(feeder.take_refusal()) << "told once";
  EXPECT_EQ(host::KeyFeeder::refused_notice(),
            "key refused: 16384 keys are already waiting for the editor");
  EXPECT_TRUE(feeder.typed(PcKey::kLeft, false));
  EXPECT_EQ(feeder.waiting(), host::KeyFeeder::kMostWaiting + 1);
}

// ---------------------------------------------------------------------------
// The names beside the column, in the editor's own font read by the library.

class Names : public test_support::MachineTest {
 protected:
  void SetUp() override {
    // The font has to be in the test's folder before it is loaded by its bare name below.
    std::filesystem::copy_file(std::filesystem::path(MORLEVAN_BINARY_DIR) / "morlevan.fnt",
                               dir() / "morlevan.fnt");
    font loaded("morlevan.fnt");
    loaded.load();
    glyphs = host::GlyphFont::of(loaded);
    // The row numbers in the tests below count on entries 8 pixels high.
    ASSERT_EQ(glyphs.height(), 8);
  }
  host::GlyphFont glyphs;
};

TEST_F(Names, AClickOnAnEntryOrItsNameSelectsIt) {
  // 24 columns of the 320 become 48 of 640, so x 47 is the last one on the column.
  EXPECT_EQ(host::Overlay::column_width(glyphs), 24);  // '#' and three digits, 6 wide each
  host::OverlayView view;
  // A 640 x 480 picture: entry i on rows 19.2 i to 19.2 i + 19.2, columns 0 to 47.
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 10, 0, view), 0);
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 10, 86, view), 4);
  // A row of the picture is 480 / 200 = 2.4 pixels high, so y 249 is row 103, the last of entry
  // 12, whose rows are 96 to 103.
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 47, 249, view), 12);
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 10, 250, view), -1);  // row 104: below
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 48, 86, view), -1);   // right of it
  // With the help shown the names take clicks too, but only as far as they reach: 100 is on one,
  // 600 is past its end.
  view.help = true;
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 100, 86, view), 4);  // on the name
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 600, 86, view), -1);
  // Once `closing` is set nothing can be selected, not even where the column itself took the click
  // before.
  view.closing = true;
  EXPECT_EQ(host::Overlay::entry_at(glyphs, 640, 480, 10, 86, view), -1);
}

TEST_F(Names, StandBesideTheirEntriesOverThePictureAndTheMarkedOneInItsColour) {
  const int w = 640, h = 480;
  // A background that is neither of the two text colours, so any pixel still in it was not drawn
  // on.
  std::vector<std::uint32_t> pixels(w * h, 0x102030);
  host::Canvas canvas(pixels.data(), w, h, w, false);
  host::OverlayView view;
  view.help = true;
  view.selected = 5;
  host::Overlay::draw(canvas, glyphs, view);
  // Counts the pixels of one colour in a rectangle, its ends left out. The top byte is masked off,
  // as it is no part of the colour.
  auto count = [&](std::uint32_t colour, int y0, int y1, int x0, int x1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (pixels[y * w + x] & 0xFFFFFF) == colour;
    return n;
  };
  for (int i = 0; i < 13; ++i) {
    // Turns the entry's 8 rows out of 200 into window rows, rounded down: entry 5 runs from 96 to
    // 115.
    int top = 8 * i * h / 200, bottom = (8 * i + 8) * h / 200;
    std::uint32_t text = i == 5 ? 0xFFD040 : 0xE8E8E8;
    EXPECT_GT(count(text, top, bottom, 48, w / 2), 30) << "entry " << i;
    // The column itself is left to the editor.
    EXPECT_EQ(count(0x102030, top, bottom, 0, 48), 48 * (bottom - top)) << "entry " << i;
  }
  // "0-360" follows the marked name only.
  EXPECT_GT(count(0xFFD040, 5 * 8 * h / 200, 6 * 8 * h / 200, 48, w / 2), 200);
  // The mark's colour must not spill onto the entries above it.
  EXPECT_EQ(count(0xFFD040, 0, 5 * 8 * h / 200, 0, w), 0);
  // Nothing is drawn without the help and a notice.
  std::vector<std::uint32_t> untouched(w * h, 0x102030);
  host::Canvas plain(untouched.data(), w, h, w, false);
  host::Overlay::draw(plain, glyphs, host::OverlayView{});
  EXPECT_EQ(untouched, std::vector<std::uint32_t>(w * h, 0x102030));
}

// The overlay drawn on a w x h picture of one colour.
std::vector<std::uint32_t> drawn_over(const host::GlyphFont& glyphs, int w, int h,
                                      const host::OverlayView& view) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0x102030);
  host::Canvas canvas(pixels.data(), w, h, w, false);
  host::Overlay::draw(canvas, glyphs, view);
  return pixels;
}

// Where pixels of `colour` are in a w-wide picture: their bounding box and number.
struct Extent {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
  int height() const { return bottom - top + 1; }
};
Extent extent_of(const std::vector<std::uint32_t>& pixels, int w, std::uint32_t colour) {
  Extent e;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & 0xFFFFFF) != colour) continue;
    const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
    e = {std::min(e.left, x), std::min(e.top, y), std::max(e.right, x), std::max(e.bottom, y),
         e.count + 1};
  }
  return e;
}

// The set pixels of `text` in the font, and the rows of its cells that hold any.
Extent glyph_pixels(const host::GlyphFont& glyphs, const std::string& text) {
  Extent e;
  for (char c : text)
    for (int y = 0; y < glyphs.height(); ++y)
      for (int x = 0; x < glyphs.width(c); ++x)
        if (glyphs.pixel(c, x, y)) {
          e.top = std::min(e.top, y);
          e.bottom = std::max(e.bottom, y);
          ++e.count;
        }
  return e;
}

constexpr std::uint32_t kNoticeColour = 0xFFD040;
constexpr std::uint32_t kRecordingColour = 0xFF5050;

TEST_F(Names, ANoticeTooWideForTheWindowIsShownInItsShorterForm) {
  const std::string whole =
      "values saved as /home/someone/work/a-long-folder/morlevan-values-0002.txt";
  const std::string short_form = "values saved as morlevan-values-0002.txt";
  auto drawn = [&](int w, int h, const std::string& notice, const std::string& notice_short) {
    host::OverlayView view;
    view.notice = notice;
    view.notice_short = notice_short;
    return drawn_over(glyphs, w, h, view);
  };
  // A picture 240 high shows notices at twice the font's size, in a box of 8 pixels' margin.
  ASSERT_EQ(host::Overlay::notice_scale(240), 2);
  const int wide = 2 * glyphs.text_width(whole) + 16,
            narrow = 2 * glyphs.text_width(short_form) + 16;
  // Where the whole text fits, it is shown; where not, the shorter form.
  EXPECT_EQ(drawn(wide, 240, whole, short_form), drawn(wide, 240, whole, ""));
  EXPECT_EQ(drawn(narrow, 240, whole, short_form), drawn(narrow, 240, short_form, ""));
  EXPECT_NE(drawn(narrow, 240, whole, ""), drawn(narrow, 240, short_form, ""));
}

// Whole, else shorter, else cut in its middle: never wider than the room, and the file's
// number at the end stays.
TEST_F(Names, ATextIsShortenedToFitItsRoomNeverShrunk) {
  const std::string whole = "recording /home/someone/a-long-folder/morlevan-0012.gif";
  const std::string short_form = "recording morlevan-0012.gif";
  const int whole_w = glyphs.text_width(whole), short_w = glyphs.text_width(short_form);
  struct Case {
    int scale, room;
    std::string expected;  // empty: cut
  };
  const Case cases[] = {
      {1, whole_w, whole},          {2, 2 * whole_w, whole}, {1, whole_w - 1, short_form},
      {3, 3 * short_w, short_form}, {1, short_w - 1, ""},    {3, 3 * short_w / 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", room " << c.room);
    const std::string got = host::Overlay::fitted(glyphs, whole, short_form, c.scale, c.room);
    EXPECT_LE(glyphs.text_width(got) * c.scale, c.room);
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected);
      continue;
    }
    ASSERT_NE(got.find("..."), std::string::npos) << got;
    EXPECT_EQ(got.substr(0, 3), "rec") << got;
    EXPECT_EQ(got.substr(got.size() - 4), ".gif") << got;
    // As long as the room allows: one more character would not fit.
    EXPECT_GT((glyphs.text_width(got) + glyphs.width('m')) * c.scale, c.room) << got;
  }
  EXPECT_EQ(host::Overlay::fitted(glyphs, whole, "", 1, glyphs.text_width("...") - 1), "");
}

// At every size of the picture a notice's letters are at least as tall as the column's
// digits as the window shows them (the font's rows times the picture's height over 200),
// and the notice stays within the window.
TEST_F(Names, ANoticeIsNeverLowerThanTheColumnsDigits) {
  const std::string whole = "screenshot saved as /home/someone/work/pictures/morlevan-0003.png";
  const std::string short_form = "screenshot saved as morlevan-0003.png";
  const Extent rows = glyph_pixels(glyphs, whole);
  struct Size {
    int w, h;
  };
  for (const Size size :
       {Size{320, 200}, Size{320, 240}, Size{640, 400}, Size{640, 480}, Size{700, 525},
        Size{960, 720}, Size{1024, 768}, Size{1280, 800}, Size{1280, 960}, Size{1920, 1440}}) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    host::OverlayView view;
    view.notice = whole;
    view.notice_short = short_form;
    const Extent e = extent_of(drawn_over(glyphs, size.w, size.h, view), size.w, kNoticeColour);
    ASSERT_GT(e.count, 0);
    EXPECT_GE(e.height() * 200, rows.height() * size.h);
    // Whole within the window, margins included (the canvas clips what is outside).
    const int margin = 4 * host::Overlay::notice_scale(size.h);
    EXPECT_GE(e.left, margin);
    EXPECT_LT(e.right, size.w - margin);
  }
}

// F1's keys leave the names free: no pixel of a key's name is on an entry or on its name.
// They are drawn as large as that allows, at most at the names' size: in 4:3 the two do not
// fit side by side at that size, so the keys are a step smaller there.
TEST_F(Names, TheKeysOfTheHelpLeaveTheNamesFree) {
  constexpr std::uint32_t kKeyColour = 0x90C8FF;
  const int lines = static_cast<int>(host::key_lines().size());
  struct Size {
    int w, h;
    int keys_scale;  // the names' scale is Overlay::text_scale(h)
  };
  for (const Size size :
       {Size{640, 480, 1}, Size{800, 600, 2}, Size{960, 720, 2}, Size{1280, 960, 3},
        Size{640, 400, 1}, Size{1280, 800, 3}, Size{1920, 1080, 4}, Size{520, 390, 1}}) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    host::OverlayView view;
    view.help = true;
    view.selected = 4;
    const std::vector<std::uint32_t> pixels = drawn_over(glyphs, size.w, size.h, view);
    int over_names = 0;
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x)
        over_names += (pixels[y * size.w + x] & 0xFFFFFF) == kKeyColour &&
                      host::Overlay::entry_at(glyphs, size.w, size.h, x, y, view) != -1;
    EXPECT_EQ(over_names, 0);
    // From the first line's top to the last line's lowest pixel: lines a font's height and one
    // row apart.
    const Extent keys = extent_of(pixels, size.w, kKeyColour);
    ASSERT_GT(keys.count, 0);
    EXPECT_GE(keys.height(), (lines - 1) * (glyphs.height() + 1) * size.keys_scale);
    EXPECT_LT(keys.height(), lines * (glyphs.height() + 1) * size.keys_scale);
  }
}

// The closing screen's overlay says that a further Escape closes: the words in the font, in
// the closing screen's free rows 134 to 179, centred.
TEST_F(Names, TheClosingScreenSaysEscapeAgainCloses) {
  const int w = 640, h = 480;
  host::OverlayView view;
  view.closing = true;
  const Extent e = extent_of(drawn_over(glyphs, w, h, view), w, kNoticeColour);
  const int scale = host::Overlay::notice_scale(h);
  EXPECT_EQ(e.count, glyph_pixels(glyphs, "Escape again closes").count * scale * scale);
  EXPECT_GE(e.top * 200, 134 * h);
  EXPECT_LT(e.bottom * 200, 180 * h);
  EXPECT_NEAR(e.left + e.right, w, 2 * scale * glyphs.width('m'));
  view.closing = false;
  EXPECT_EQ(extent_of(drawn_over(glyphs, w, h, view), w, kNoticeColour).count, 0);
}

// A recording under way shows its time in the bottom left corner, at the notice's size.
TEST_F(Names, ARecordingShowsItsTimeInTheBottomLeftCorner) {
  const int w = 960, h = 720;
  host::OverlayView view;
  view.recording = "REC 0:03";
  const Extent e = extent_of(drawn_over(glyphs, w, h, view), w, kRecordingColour);
  const int scale = host::Overlay::notice_scale(h);
  EXPECT_EQ(e.count, glyph_pixels(glyphs, "REC 0:03").count * scale * scale);
  EXPECT_LT(e.right, w / 4);
  EXPECT_GE(e.top, h - (glyphs.height() + 4) * scale);
  view.recording.clear();
  EXPECT_EQ(extent_of(drawn_over(glyphs, w, h, view), w, kRecordingColour).count, 0);
}

// Every word the window draws is in the font's characters, 32 to 126: the help's lines, the
// names with their ranges, and the notices the window makes of its own.
TEST(WindowWords, AreAllInTheFontsCharacters) {
  std::vector<std::string> words = {std::string(host::kClosingNotice),
                                    host::KeyFeeder::refused_notice(),
                                    host::WindowState::recording_text(std::chrono::hours(2))};
  for (const host::KeyLine& line : host::key_lines()) {
    words.emplace_back(line.keys);
    words.emplace_back(line.action);
  }
  for (int i = 0; i < host::kParameterCount; ++i) {
    words.push_back(host::entry_label(i, true));
    for (auto which : {host::KeyFeeder::Replay::kUndo, host::KeyFeeder::Replay::kRedo})
      words.push_back(
          host::EditAids::replay_words(which, std::vector<host::EditHistory::Change>{{i, 0, 360}}));
  }
  for (const std::string& text : words)
    for (char c : text)
      EXPECT_TRUE(c >= 32 && c <= 126)
          << "in \"" << text << "\": byte " << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(WindowRecording, ItsTimeIsInMinutesAndSeconds) {
  using std::chrono::seconds;
  EXPECT_EQ(host::WindowState::recording_text(seconds(0)), "REC 0:00");
  EXPECT_EQ(host::WindowState::recording_text(std::chrono::milliseconds(3999)), "REC 0:03");
  EXPECT_EQ(host::WindowState::recording_text(seconds(75)), "REC 1:15");
  EXPECT_EQ(host::WindowState::recording_text(seconds(3723)), "REC 62:03");
}

// The window's state shows REC from the recording's start to its end.
TEST(WindowRecording, RunsFromTheStartToTheStopOfARecording) {
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(test_support::make_temp_dir());
  host::WindowState state;
  {
    host::WindowOutputs outputs(state, root, host::ExportScale{});
    testing::internal::CaptureStderr();
    outputs.toggle_recording();
    const auto now = host::WindowState::Clock::now();
    EXPECT_EQ(state.overlay_view(now + std::chrono::seconds(3)).recording, "REC 0:03");
    outputs.toggle_recording();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.overlay_view(now).recording, "");
  }
  fs::remove_all(root);
}

TEST(Canvas, BlendsOverOpaquePixelsAndCompositesOnATransparentLayer) {
  std::uint32_t opaque[2] = {0x00000000, 0xFF204060};
  // One pixel with a top byte of 0 and one with 0xFF: a full fill replaces the colour of both and
  // leaves those bytes as they are.
  host::Canvas a(opaque, 2, 1, 2, false);
  a.fill({0, 0, 2, 1}, 0xFFFFFF, 255);
  EXPECT_EQ(opaque[0], 0x00FFFFFFu);  // the top byte stays
  EXPECT_EQ(opaque[1], 0xFFFFFFFFu);
  std::uint32_t half[1] = {0x00000000};
  host::Canvas b(half, 1, 1, 1, false);
  // 255 * 128 / 255 = 128, so half the red over black is 0x80.
  b.fill({0, 0, 1, 1}, 0xFF0000, 128);
  EXPECT_EQ(half[0], 0x00800000u);
  std::uint32_t layer[1] = {0x00000000};
  // The last argument makes this a layer that starts out transparent. The coverage of 128 goes
  // into the top byte as 0x80, and the green stays at full strength instead of being darkened
  // towards black.
  host::Canvas c(layer, 1, 1, 1, true);
  c.fill({0, 0, 1, 1}, 0x00FF00, 128);
  EXPECT_EQ(layer[0], 0x8000FF00u);
  // Clipped to the canvas: nothing outside is touched.
  std::uint32_t row[4] = {1, 2, 3, 4};
  // The canvas covers only the middle two of the four pixels; the outer two stand guard on either
  // side of it.
  host::Canvas d(row + 1, 2, 1, 2, false);
  d.fill({-5, -5, 100, 100}, 0, 255);
  EXPECT_EQ(row[0], 1u);
  EXPECT_EQ(row[3], 4u);
}

// A notice names the file in the output folder: the folder's name is shown
// escaped, on the terminal with its other characters as they are, in the
// window's font (printable ASCII) with every other character escaped too.
TEST(WindowNotices, NameTheFileEscapedInTheWindowAndOnTheTerminal) {
  namespace fs = std::filesystem;
  const test_support::TempFolder root;
  const std::string folder_name = "out\x1B]0;owned\x07\xC3\xA9";
  const fs::path folder = root / folder_name;
  fs::create_directory(folder);
  host::WindowState state;
  {
    host::WindowOutputs outputs(state, folder, host::ExportScale{});
    testing::internal::CaptureStderr();
    outputs.save_values(host::ParameterValues{0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = "/morlevan-values-0001.txt";
    EXPECT_EQ(err, "morlevan: values saved as " + root.string() + "/out\\x1B]0;owned\\x07\xC3\xA9" +
                       file + "\n");
    const host::OverlayView view = state.overlay_view(host::WindowState::Clock::now());
    EXPECT_EQ(view.notice,
              "values saved as " + root.string() + "/out\\x1B]0;owned\\x07\\u00E9" + file);
    EXPECT_EQ(view.notice_short, "values saved as morlevan-values-0001.txt");
    EXPECT_TRUE(fs::is_regular_file(folder / "morlevan-values-0001.txt"));
  }
}

}  // namespace
