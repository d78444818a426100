// Slow motion's speeds as S cycles them, and the words the notice and the title say.
#include "host/core/run_speed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SpeedCase {
  int slowdown;
  const char* notice;
  const char* title_suffix;
};

TEST(RunSpeed, SCyclesX1HalfQuarterAndBackSayingWhich) {
  const SpeedCase after_each_press[] = {
      {2, "slow motion x1/2", " \u2014 slow motion x1/2"},
      {4, "slow motion x1/4", " \u2014 slow motion x1/4"},
      {1, "speed x1", ""},
      {2, "slow motion x1/2", " \u2014 slow motion x1/2"},
  };
  host::RunSpeed speed;
  EXPECT_EQ(speed.slowdown(), 1);
  EXPECT_EQ(speed.title_suffix(), "");
  for (const SpeedCase& c : after_each_press) {
    speed.cycle();
    EXPECT_EQ(speed.slowdown(), c.slowdown);
    EXPECT_EQ(speed.notice(), c.notice);
    EXPECT_EQ(speed.title_suffix(), c.title_suffix);
  }
}

}  // namespace
