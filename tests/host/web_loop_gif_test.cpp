// The frames the page's loop GIF is given: every other frame of the loop, a
// kept frame that shows what the one before it shows merged into that one's
// delay, the delays adding up to the loop's time, and the run stopped after
// the loop's last frame.
#include "host/web/web_loop_gif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

struct Image {
  std::uint8_t colour;  // the number every pixel has; 255 for a picture of several
  int width, height;
  bool new_palette;
  std::uint64_t delay_cs;
};

class WebLoopGifTest : public test_support::MachineTest {
 protected:
  // Runs `colours.size()` frames, frame i of one colour, through a loop of `loop_frames`.
  void run(const std::vector<BYTE>& colours, std::uint64_t loop_frames) {
    set_graphics_mode();
    // Colours 1 to 3 of their own.
    for (BYTE c = 1; c <= 3; ++c) {
      outportb(0x3C8, c);
      for (int part = 0; part < 3; ++part) outportb(0x3C9, static_cast<BYTE>(c * 20 + part));
    }
    machine().run_until_frame_finished(machine().frames_finished());
    host::WebLoopGif::Settings settings;
    settings.loop_frames = loop_frames;
    settings.image = [this](const std::uint8_t* numbers, int width, int height,
                            const pc::RgbPalette&, bool new_palette, std::uint64_t delay_cs) {
      const std::size_t size = static_cast<std::size_t>(width) * height;
      const bool one =
          std::all_of(numbers, numbers + size, [&](std::uint8_t n) { return n == numbers[0]; });
      images_.push_back(
          {one ? numbers[0] : std::uint8_t{255}, width, height, new_palette, delay_cs});
    };
    settings.done = [this] { ++done_; };
    host::WebLoopGif loop(std::move(settings));
    machine().attach_front_end(&loop);
    const std::uint64_t first = machine().frames_finished();
    for (std::size_t i = 0; i < colours.size(); ++i) {
      clear_screen(colours[i]);
      machine().run_until_frame_finished(first + i);
    }
    stopped_ = machine().stop_requested();
    machine().attach_front_end(nullptr);
  }

  std::vector<Image> images_;
  int done_ = 0;
  bool stopped_ = false;
};

TEST_F(WebLoopGifTest, KeepsEveryOtherFrameMergesRepeatsAndEndsAfterTheLoop) {
  // Kept frames 0, 2, 4 and 6: 1, 1, 2, 2; frames 8 and 9 are past the loop.
  run({1, 1, 1, 1, 2, 2, 2, 2, 3, 3}, 8);
  ASSERT_EQ(images_.size(), 2u);
  EXPECT_NE(images_[0].colour, 255) << "a frame of one colour";
  EXPECT_NE(images_[1].colour, 255) << "a frame of one colour";
  EXPECT_NE(images_[0].colour, images_[1].colour);
  EXPECT_EQ(images_[0].width, 640);
  EXPECT_EQ(images_[0].height, 480);
  EXPECT_TRUE(images_[0].new_palette);
  EXPECT_FALSE(images_[1].new_palette);
  // Frames start 1/70.086 s apart: 4 frames, 5.707 cs, round to 6 from the first; 8, 11.414,
  // to 11.
  EXPECT_EQ(images_[0].delay_cs, 6u);
  EXPECT_EQ(images_[1].delay_cs, 5u);
  EXPECT_EQ(done_, 1);
  EXPECT_TRUE(stopped_);
}

}  // namespace
