// The start-up's frames held back from sight: those before the first frame
// that shows bobs, never one after it, and no more than a second's worth when
// the bobs do not come.
#include "host/core/start_up_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::StartUpFrames;

struct HeldCase {
  const char* what;
  // Whether each frame shows bobs ('b') or not ('-'), from the first.
  std::string frames;
  // Whether each is held back ('h') or shown ('s').
  std::string held;
};

std::string held_pattern(const std::string& frames) {
  StartUpFrames start_up;
  std::string held;
  for (char frame : frames) held += start_up.hold_back(frame == 'b') ? 'h' : 's';
  return held;
}

TEST(StartUpFrames, HeldBackUntilTheFirstFrameWithBobsAndNeverAfter) {
  const std::vector<HeldCase> cases = {
      {"the editor's start: blank, the column, then bobs", "-----bbbb", "hhhhhssss"},
      {"bobs from the first frame", "bbb", "sss"},
      {"a frame without bobs after the first bobs (a rebuild)", "--b--b", "hhssss"},
  };
  for (const HeldCase& c : cases) EXPECT_EQ(held_pattern(c.frames), c.held) << c.what;
}

TEST(StartUpFrames, WithoutBobsASecondsFramesAreHeldBackThenTheFramesShow) {
  const std::string frames(StartUpFrames::kMostHeldBack + 5, '-');
  EXPECT_EQ(held_pattern(frames), std::string(StartUpFrames::kMostHeldBack, 'h') + "sssss");
}

TEST(StartUpFrames, EndedNoFrameIsHeldBackAnyMore) {
  StartUpFrames start_up;
  EXPECT_TRUE(start_up.hold_back(false));
  EXPECT_FALSE(start_up.over());
  start_up.end();
  EXPECT_TRUE(start_up.over());
  EXPECT_FALSE(start_up.hold_back(false));
  EXPECT_FALSE(start_up.hold_back(false));
}

}  // namespace
