// The delays of a GIF's kept frames, as any encoder of the run's GIF takes them.
#include "host/export/gif_delays.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A kept frame every other frame of a 70 Hz display, from a first start that is not 0.
constexpr pc::Picoseconds kFirstStartPs = 123'456'789;
constexpr pc::Picoseconds kKeptFramePs = 2 * pc::kPicosecondsPerSecond / 70;

TEST(GifDelays, AddUpToTheRunsTimeInDelaysOfTwoAndThree) {
  const host::GifDelays delays(kFirstStartPs);
  // 360 frames: 180 kept, 5.142857 s.
  std::uint64_t total_cs = 0;
  for (int kept = 0; kept < 180; ++kept) {
    const std::uint64_t delay = delays.between(kFirstStartPs + kept * kKeptFramePs,
                                               kFirstStartPs + (kept + 1) * kKeptFramePs);
    EXPECT_GE(delay, 2u) << "kept frame " << kept;
    EXPECT_LE(delay, 3u) << "kept frame " << kept;
    total_cs += delay;
  }
  EXPECT_EQ(total_cs, 514u);
}

struct Span {
  pc::Picoseconds from_ps, to_ps;
  std::uint64_t delay_cs;
};

TEST(GifDelays, AreNeverBelowTwoNorAboveWhatABlockHolds) {
  const host::GifDelays delays(kFirstStartPs);
  constexpr pc::Picoseconds kCs = 10 * pc::kPicosecondsPerMillisecond;
  const Span spans[] = {
      {kFirstStartPs, kFirstStartPs, 2},
      {kFirstStartPs, kFirstStartPs + kCs, 2},
      {kFirstStartPs + 5 * kCs, kFirstStartPs, 2},  // backwards
      {kFirstStartPs, kFirstStartPs + 7 * kCs, 7},
      {kFirstStartPs, kFirstStartPs + 70'000 * kCs, host::GifDelays::kMaxDelayCs},
  };
  for (const Span& span : spans)
    EXPECT_EQ(delays.between(span.from_ps, span.to_ps), span.delay_cs)
        << span.from_ps << " to " << span.to_ps;
}

}  // namespace
