// Pacing between animation frames: the machine keeps the display's 70.086 Hz
// against real time whatever the refresh rate, waits when ahead, hands the
// browser a turn when behind and takes up the pace anew after a long stall.
#include "host/core/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/vga/vga.h"

namespace {

using host::FramePacer;
using Step = FramePacer::Step;

// A display refreshing at `refresh_hz` and a machine that takes `cost_ms` of
// real time for each emulated frame, run as the web front end runs it.
struct Simulation {
  double refresh_hz = 60;
  double cost_ms = 1;
  double start_ms = 1000;
  // A stall: at `stall_at_ms` the browser gives the page no turn for `stall_ms`.
  double stall_at_ms = -1;
  double stall_ms = 0;

  FramePacer pacer;
  double now_ms = 0;
  std::uint64_t frame = 0;
  // Real times at which each frame was finished and longest run without a turn.
  std::vector<double> finished_ms;
  double longest_run_ms = 0;
  // Frames let run on while the machine was ahead of real time.
  int ran_ahead = 0;
  // Frames for which would_yield() said otherwise than after_frame() did.
  int mispredicted = 0;

  double next_animation_frame(double t) const {
    double period = 1000 / refresh_hz;
    double next = (std::floor(t / period) + 1) * period;
    if (next <= t) next += period;  // t a whole number of periods, rounded down
    if (stall_at_ms >= 0 && t < stall_at_ms + stall_ms && next >= stall_at_ms)
      next = std::max(next, stall_at_ms + stall_ms);
    return next;
  }

  void run_until(double end_ms) {
    now_ms = start_ms;
    double turn_started = now_ms;
    while (now_ms < end_ms) {
      now_ms += cost_ms;
      pc::Picoseconds virtual_ps = pc::Vga::frame_start(++frame);
      finished_ms.push_back(now_ms);
      // Asked ahead, the pacer says whether it then gives the browser its turn.
      bool predicted = pacer.would_yield(now_ms, virtual_ps), yielded = false;
      while (pacer.after_frame(now_ms, virtual_ps) == Step::kYield) {
        yielded = true;
        longest_run_ms = std::max(longest_run_ms, now_ms - turn_started);
        now_ms = next_animation_frame(now_ms);
        turn_started = now_ms;
        pacer.resumed(now_ms);
      }
      if (pacer.due_ms(virtual_ps) > now_ms + 1e-9) ++ran_ahead;
      if (predicted != yielded) ++mispredicted;
    }
  }

  int frames_between(double from_ms, double to_ms) const {
    int n = 0;
    for (double t : finished_ms) n += t >= from_ms && t < to_ms ? 1 : 0;
    return n;
  }
};

TEST(FramePacer, TheFirstFrameYieldsSoThatItsPictureShowsAtOnce) {
  FramePacer pacer;
  EXPECT_EQ(pacer.after_frame(500, pc::Vga::frame_start(1)), Step::kYield);
  EXPECT_DOUBLE_EQ(pacer.due_ms(pc::Vga::frame_start(1)), 500);
}

TEST(FramePacer, AheadOfRealTimeYieldsBehindRunsOn) {
  FramePacer pacer;
  pacer.after_frame(0, 0);
  pacer.resumed(0);
  const pc::Picoseconds ten_ms = 10 * pc::kPicosecondsPerMillisecond;
  EXPECT_EQ(pacer.after_frame(9.9, ten_ms), Step::kYield);   // 0.1 ms ahead
  EXPECT_EQ(pacer.after_frame(10.1, ten_ms), Step::kRunOn);  // 0.1 ms behind
  EXPECT_DOUBLE_EQ(pacer.due_ms(ten_ms), 10);
}

struct RateCase {
  double refresh_hz;
  double cost_ms;
};

TEST(FramePacer, TwoSecondsRun140FramesWhateverTheRefreshRate) {
  const RateCase cases[] = {{60, 1}, {75, 1}, {144, 1}, {30, 1}, {60, 8}, {120, 5}};
  for (const RateCase& c : cases) {
    Simulation sim;
    sim.refresh_hz = c.refresh_hz;
    sim.cost_ms = c.cost_ms;
    sim.run_until(sim.start_ms + 4000);
    // 70.086 frames a second: 140.17 in two seconds.
    int frames = sim.frames_between(sim.start_ms + 1000, sim.start_ms + 3000);
    EXPECT_NEAR(frames, 140, 1) << c.refresh_hz << " Hz, " << c.cost_ms << " ms a frame";
    EXPECT_EQ(sim.ran_ahead, 0) << c.refresh_hz << " Hz";
    EXPECT_EQ(sim.mispredicted, 0) << c.refresh_hz << " Hz";
  }
}

TEST(FramePacer, AShortStallIsCaughtUp) {
  Simulation sim;
  sim.stall_at_ms = sim.start_ms + 1500;
  sim.stall_ms = 150;  // below the lag at which the pace is taken up anew
  sim.run_until(sim.start_ms + 4000);
  EXPECT_NEAR(sim.frames_between(sim.start_ms + 1000, sim.start_ms + 3000), 140, 1);
}

TEST(FramePacer, ALongStallTakesUpThePaceAnewInsteadOfRushing) {
  Simulation sim;
  sim.stall_at_ms = sim.start_ms + 1000;
  sim.stall_ms = 1000;
  sim.run_until(sim.start_ms + 4000);
  double resume_ms = sim.stall_at_ms + sim.stall_ms;
  // Right after the stall no burst of the frames it missed: about 7 in 100 ms.
  EXPECT_LE(sim.frames_between(resume_ms, resume_ms + 100), 9);
  // And the pace after it is the display's.
  EXPECT_NEAR(sim.frames_between(resume_ms + 100, resume_ms + 1100), 70, 1);
  EXPECT_EQ(sim.mispredicted, 0);
}

TEST(FramePacer, AMachineBehindStillGivesTheBrowserATurn) {
  Simulation sim;
  sim.cost_ms = 20;  // slower than the 14.27 ms it emulates
  sim.run_until(sim.start_ms + 3000);
  EXPECT_LE(sim.longest_run_ms, FramePacer::kMaxRunMs + sim.cost_ms);
  EXPECT_GT(sim.finished_ms.size(), 100u);
  EXPECT_EQ(sim.mispredicted, 0);
}

// The window sleeps after each frame until it is due, by the same origin and the same limit.
TEST(FramePacer, AWindowSleepsUntilEachFrameIsDueAndTakesUpThePaceAfterALongLag) {
  const pc::Picoseconds frame_ps = pc::Vga::frame_start(1) - pc::Vga::frame_start(0);
  const double frame_ms =
      static_cast<double>(frame_ps) / static_cast<double>(pc::kPicosecondsPerMillisecond);
  FramePacer pacer;
  // The first frame sets the origin: no sleep.
  EXPECT_EQ(pacer.sleep_until_ms(1000, 0), 1000);
  // Ahead: until the frame is due.
  EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(1001, frame_ps), 1000 + frame_ms);
  // Behind, but within the limit: no sleep, and the origin stays.
  EXPECT_EQ(pacer.sleep_until_ms(1000 + 2 * frame_ms + FramePacer::kMaxLagMs, 2 * frame_ps),
            1000 + 2 * frame_ms + FramePacer::kMaxLagMs);
  EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(1001, 3 * frame_ps), 1000 + 3 * frame_ms);
  // Beyond the limit: the pace is taken up anew from this frame.
  const double late = 1000 + 4 * frame_ms + FramePacer::kMaxLagMs + 1;
  EXPECT_EQ(pacer.sleep_until_ms(late, 4 * frame_ps), late);
  EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(late, 5 * frame_ps), late + frame_ms);
  // After a pause the next frame sets the origin, however far real time went on.
  pacer.restart();
  EXPECT_EQ(pacer.sleep_until_ms(late + 10, 6 * frame_ps), late + 10);
  EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(late + 10, 7 * frame_ps), late + 10 + frame_ms);
}

}  // namespace

namespace {

const pc::Picoseconds kFramePs = pc::Vga::frame_start(1) - pc::Vga::frame_start(0);
const double kFrameMs =
    static_cast<double>(kFramePs) / static_cast<double>(pc::kPicosecondsPerMillisecond);

// Slow motion: virtual time t from the origin is due at real time slowdown x t.
TEST(FramePacer, SlowMotionShowsEachVirtualSecondInThatManyRealSeconds) {
  for (int slowdown : {1, 2, 4}) {
    FramePacer pacer;
    pacer.set_slowdown(slowdown, 0);
    EXPECT_EQ(pacer.sleep_until_ms(1000, 0), 1000) << slowdown;
    EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(1001, kFramePs), 1000 + slowdown * kFrameMs);
    EXPECT_DOUBLE_EQ(pacer.due_ms(70 * kFramePs), 1000 + slowdown * 70 * kFrameMs);
    // The page's pacer: ahead of the slowed time it yields, behind it runs on.
    EXPECT_EQ(pacer.after_frame(1000 + slowdown * 2 * kFrameMs - 0.1, 2 * kFramePs), Step::kYield);
    pacer.resumed(1000 + slowdown * 3 * kFrameMs - 1);
    EXPECT_EQ(pacer.after_frame(1000 + slowdown * 3 * kFrameMs + 0.1, 3 * kFramePs), Step::kRunOn);
  }
}

// A change of speed keeps the frame it is made at where it was due: no jump, no stall; the
// frames after it follow at the new pace.
TEST(FramePacer, AChangeOfSpeedMidRunKeepsThePictureGoingOnWithoutAJump) {
  struct Change {
    int from, to;
  };
  for (Change c : {Change{1, 2}, Change{2, 4}, Change{4, 1}, Change{1, 4}}) {
    FramePacer pacer;
    pacer.set_slowdown(c.from, 0);
    pacer.sleep_until_ms(1000, 0);
    const double tenth_due = pacer.sleep_until_ms(1000, 10 * kFramePs);
    EXPECT_DOUBLE_EQ(tenth_due, 1000 + c.from * 10 * kFrameMs);
    pacer.set_slowdown(c.to, 10 * kFramePs);
    EXPECT_EQ(pacer.slowdown(), c.to);
    EXPECT_DOUBLE_EQ(pacer.due_ms(10 * kFramePs), tenth_due) << c.from << " to " << c.to;
    EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(tenth_due, 11 * kFramePs), tenth_due + c.to * kFrameMs)
        << c.from << " to " << c.to;
    EXPECT_DOUBLE_EQ(pacer.due_ms(20 * kFramePs), tenth_due + c.to * 10 * kFrameMs);
  }
}

// The speed outlasts a pause and a pace taken up anew: the next origin paces at it.
TEST(FramePacer, TheSpeedHoldsAcrossAPauseAndBeforeTheFirstFrame) {
  FramePacer pacer;
  pacer.set_slowdown(4, 0);  // before any frame: only the speed is kept
  pacer.sleep_until_ms(500, 5 * kFramePs);
  EXPECT_DOUBLE_EQ(pacer.due_ms(6 * kFramePs), 500 + 4 * kFrameMs);
  pacer.restart();
  EXPECT_EQ(pacer.sleep_until_ms(9000, 7 * kFramePs), 9000);
  EXPECT_DOUBLE_EQ(pacer.sleep_until_ms(9000, 8 * kFramePs), 9000 + 4 * kFrameMs);
}

// Two seconds of a 60 Hz display run 140 frames at x1, 70 at x1/2 and 35 at x1/4.
TEST(FramePacer, SlowMotionRunsFewerFramesInTheSameRealTime) {
  for (int slowdown : {1, 2, 4}) {
    Simulation sim;
    sim.pacer.set_slowdown(slowdown, 0);
    sim.run_until(sim.start_ms + 4000);
    EXPECT_NEAR(sim.frames_between(sim.start_ms + 1000, sim.start_ms + 3000), 140 / slowdown, 1)
        << slowdown;
    EXPECT_EQ(sim.ran_ahead, 0) << slowdown;
    EXPECT_EQ(sim.mispredicted, 0) << slowdown;
  }
}

}  // namespace
