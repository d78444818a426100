// What a headless run makes of the frames: a picture for each frame it dumps,
// for every other frame it records as a GIF, and none when it does neither,
// when it does not even keep the frames' lines; a GIF as long as the run.
#include "host/control/run_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/export/gif_writer.h"
#include "host/run/headless_front_end.h"
#include "lib/VGA.h"
#include "tests/support/gif_file.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFrames = 10;

class HeadlessRunTest : public test_support::MachineTest {
 protected:
  // Attaches a headless front end with `settings`, runs kFrames frames that
  // each change the shown page and its colours, and returns how many RGB
  // pictures the adapter made meanwhile.
  std::uint64_t conversions_in_a_run(host::RunControl::Settings settings) {
    set_graphics_mode();
    // From the end of the frame under way: the next one starts with the front end there.
    machine().run_until_frame_finished(machine().frames_finished());
    host::RunControl control(std::move(settings));
    host::HeadlessFrontEnd front_end(control);
    machine().attach_front_end(&front_end);
    const std::uint64_t before = vga().picture_conversions();
    first_frame_ = machine().frames_finished();
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      clear_screen(static_cast<BYTE>(i));
      outportb(0x3C8, static_cast<BYTE>(i));
      for (int c = 0; c < 3; ++c) outportb(0x3C9, static_cast<BYTE>(i * 5));
      machine().run_until_frame_finished(first_frame_ + i);
      kept_.push_back(vga().last_frame().kept());
    }
    const std::uint64_t made = vga().picture_conversions() - before;
    finish_code_ = control.finish(0);
    machine().attach_front_end(nullptr);
    return made;
  }

  std::uint64_t first_frame_ = 0;
  int finish_code_ = -1;
  std::vector<bool> kept_;  // whether each frame of the run was kept
};

TEST_F(HeadlessRunTest, ARunThatNeitherDumpsNorRecordsMakesNoPicture) {
  EXPECT_EQ(conversions_in_a_run({}), 0u);
  EXPECT_EQ(machine().frames_finished(), first_frame_ + kFrames);
  EXPECT_EQ(kept_, std::vector<bool>(kFrames, false)) << "no frame is scanned into lines";
  EXPECT_THROW(vga().picture(), std::logic_error) << "a frame not kept has no picture to give";
}

// Dumps keep every frame and write it from its colour indices: no RGB picture is made.
TEST_F(HeadlessRunTest, DumpsKeepEveryFrameAndMakeNoRgbPicture) {
  const fs::path frames = dir() / "frames";
  fs::create_directory(frames);
  host::RunControl::Settings settings;
  settings.dump_dir = frames.string();
  EXPECT_EQ(conversions_in_a_run(std::move(settings)), 0);
  EXPECT_EQ(kept_, std::vector<bool>(kFrames, true));
  for (std::uint64_t i = 0; i < kFrames; ++i) {
    EXPECT_TRUE(fs::exists(host::RunControl::dump_path(frames.string(), first_frame_ + i))) << i;
  }
}

// A GIF keeps every other frame only, and takes its rows from the colour indices.
TEST_F(HeadlessRunTest, AGifKeepsEveryOtherFrameOnlyAndMakesNoRgbPicture) {
  std::string error;
  host::RunControl::Settings settings;
  settings.gif = host::GifWriter::create((dir() / "run.gif").string(), error);
  ASSERT_NE(settings.gif, nullptr) << error;
  EXPECT_EQ(conversions_in_a_run(std::move(settings)), 0);
  for (std::uint64_t i = 0; i < kFrames; ++i) EXPECT_EQ(kept_[i], i % 2 == 0) << i;
  EXPECT_GT(fs::file_size(dir() / "run.gif"), 0u);
}

// The delays of a GIF's images, in centiseconds, as a reader takes them.
std::vector<int> gif_delays(const fs::path& path) {
  std::vector<int> delays;
  std::optional<test_support::GifFile> file = test_support::read_gif(path);
  EXPECT_TRUE(file) << path;
  if (!file) return delays;
  for (const test_support::GifImage& image : file->images) delays.push_back(image.delay_cs);
  return delays;
}

// The last kept frame is held until the end of the run's last frame, so the
// delays add up to the run's time, from the start of its first frame to the
// start of the frame after its last, in whole centiseconds.
TEST_F(HeadlessRunTest, AGifsDelaysAddUpToTheTimeOfTheRun) {
  std::string error;
  host::RunControl::Settings settings;
  settings.gif = host::GifWriter::create((dir() / "run.gif").string(), error);
  ASSERT_NE(settings.gif, nullptr) << error;
  conversions_in_a_run(std::move(settings));
  const std::vector<int> delays = gif_delays(dir() / "run.gif");
  ASSERT_EQ(delays.size(), kFrames / 2);
  const pc::Picoseconds run_ps =
      pc::Vga::frame_start(first_frame_ + kFrames) - pc::Vga::frame_start(first_frame_);
  constexpr pc::Picoseconds kCentisecondPs = 10 * pc::kPicosecondsPerMillisecond;
  EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0),
            static_cast<int>((run_ps + kCentisecondPs / 2) / kCentisecondPs));
}

// A loop whose run ends before its period is done is no loop: the run ends with 1 and the
// GIF is not saved; one done within the run is saved.
TEST_F(HeadlessRunTest, ALoopCutShortIsNotSavedAndEndsWithOne) {
  struct Case {
    std::uint64_t loop_frames;
    int code;
  };
  for (const Case c : {Case{kFrames + 1, 1}, Case{kFrames, 0}}) {
    SCOPED_TRACE(c.loop_frames);
    std::string error;
    const fs::path gif = dir() / ("loop" + std::to_string(c.loop_frames) + ".gif");
    host::RunControl::Settings settings;
    settings.gif = host::GifWriter::create(gif.string(), error);
    ASSERT_NE(settings.gif, nullptr) << error;
    settings.loop_frames = c.loop_frames;
    conversions_in_a_run(std::move(settings));
    EXPECT_EQ(finish_code_, c.code);
    EXPECT_EQ(fs::exists(gif), c.code == 0);
  }
}

}  // namespace
