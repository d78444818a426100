// The interval timer's channel 0 as a program sees it on ports 40h and 43h:
// the counter read back in modes 0, 2, 3 and 4, the output in the read-back
// status, when IRQ 0 comes, the count latched by the counter latch and by the
// read-back command, the byte order of reads and writes, counts written during
// counting, and BCD counting.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;

constexpr Picoseconds kMicrosecond = pc::kPicosecondsPerMicrosecond;
constexpr std::uint64_t kInputClockHz = 1193182;
constexpr BYTE kTimerIrqMask = 0x01;
// Read-back command: channel 0, status latched, count not.
constexpr BYTE kReadBackStatus = 0xE2;

// Input clocks from t0 to t, whole ones.
std::uint64_t clocks_between(Picoseconds t0, Picoseconds t) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(t - t0) * kInputClockHz /
                                    pc::kPicosecondsPerSecond);
}
// Time of the input clock `clocks` after t0, rounded up to a whole picosecond.
Picoseconds time_of_clock(Picoseconds t0, std::uint64_t clocks) {
  __extension__ using Wide = unsigned __int128;
  return t0 + static_cast<Picoseconds>(
                  (static_cast<Wide>(clocks) * pc::kPicosecondsPerSecond + kInputClockHz - 1) /
                  kInputClockHz);
}

// What the counter reads `c` input clocks after a count of n was written.
std::uint32_t mode2_value(std::uint32_t n, std::uint64_t c) {
  return n - static_cast<std::uint32_t>(c % n);
}
std::uint32_t mode3_value(std::uint32_t n, std::uint64_t c) {
  const auto q = static_cast<std::uint32_t>(c % n);
  if (n % 2 == 0) return q < n / 2 ? n - 2 * q : n - 2 * (q - n / 2);
  const std::uint32_t high = (n + 1) / 2;  // an odd count is high one clock longer
  return q < high ? n - 1 - 2 * q : n - 1 - 2 * (q - high);
}
std::uint32_t mode0_value(std::uint32_t n, std::uint64_t c) {
  return static_cast<std::uint32_t>((n + 65536 - c % 65536) % 65536);
}
bool mode3_output(std::uint32_t n, std::uint64_t c) {
  return c % n < (n + 1) / 2;
}

std::vector<Picoseconds> g_ticks;
void RECORDING_TIMER() {
  g_ticks.push_back(pc::Machine::current().now());
  outportb(0x20, 0x20);
}

class IntervalTimerTest : public test_support::MachineTest {
 protected:
  IntervalTimerTest() {
    g_ticks.clear();
    outportb(0x21, kTimerIrqMask);  // no handler unless a case installs one
  }
  void record_ticks() {
    machine().set_vector(0x08, far_address(RECORDING_TIMER));
    outportb(0x21, 0x00);
  }
  // Writes a control word and a count (in the control word's byte order);
  // returns the time of the write that completed the count.
  Picoseconds program(BYTE bControl, WORD wCount) {
    outportb(0x43, bControl);
    const unsigned access = (bControl >> 4) & 3;
    if (access != 2) outportb(0x40, static_cast<BYTE>(wCount));
    if (access != 1) outportb(0x40, static_cast<BYTE>(wCount >> 8));
    return machine().now();
  }
  void run_to(Picoseconds t) { machine().run_until(t); }
  // Latches the count and reads it; `at` gets the time of the latch.
  WORD latched_count(Picoseconds* at) {
    outportb(0x43, 0x00);
    *at = machine().now();
    BYTE bLow = inportb(0x40);
    return static_cast<WORD>(bLow | inportb(0x40) << 8);
  }
  BYTE status(Picoseconds* at) {
    outportb(0x43, kReadBackStatus);
    *at = machine().now();
    return inportb(0x40);
  }
};

struct CountingCase {
  const char* name;
  BYTE control;
  WORD count;
  std::function<std::uint32_t(std::uint64_t)> rule;
};

TEST_F(IntervalTimerTest, CounterReadsAsEachModeCounts) {
  const std::vector<CountingCase> cases = {
      {"mode 2 steps by 1 and reloads", 0x34, 1000, [](auto c) { return mode2_value(1000, c); }},
      {"mode 3 even steps by 2 in each half", 0x36, 1000,
       [](auto c) { return mode3_value(1000, c); }},
      {"mode 3 odd", 0x36, 999, [](auto c) { return mode3_value(999, c); }},
      {"mode 3 count 0", 0x36, 0, [](auto c) { return mode3_value(65536, c) & 0xFFFF; }},
      {"mode 0 goes on past 0", 0x30, 1000, [](auto c) { return mode0_value(1000, c); }},
  };
  for (const CountingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picoseconds t0 = program(c.control, c.count);
    // Samples across several cycles, in both halves of mode 3.
    for (Picoseconds offset = 37 * kMicrosecond; offset < 3000 * kMicrosecond;
         offset += 113 * kMicrosecond) {
      run_to(t0 + offset);
      Picoseconds at = 0;
      const WORD value = latched_count(&at);
      ASSERT_EQ(value, c.rule(clocks_between(t0, at))) << "at " << (at - t0) << " ps";
    }
  }
}

TEST_F(IntervalTimerTest, SquareWaveIsHighForTheFirstHalfAndLowForTheSecond) {
  for (WORD n : {WORD{1000}, WORD{999}}) {
    SCOPED_TRACE(n);
    const Picoseconds t0 = program(0x36, n);
    int highs = 0, lows = 0;
    for (Picoseconds offset = 11 * kMicrosecond; offset < 4000 * kMicrosecond;
         offset += 53 * kMicrosecond) {
      run_to(t0 + offset);
      Picoseconds at = 0;
      const BYTE bStatus = status(&at);
      const bool high = mode3_output(n, clocks_between(t0, at));
      ASSERT_EQ((bStatus & 0x80) != 0, high) << "at " << (at - t0) << " ps";
      ASSERT_EQ(bStatus & 0x3F, 0x36) << "access, mode and BCD as written";
      (high ? highs : lows)++;
    }
    EXPECT_GT(highs, 10);
    EXPECT_GT(lows, 10);
  }
}

TEST_F(IntervalTimerTest, RateGeneratorOutputIsLowOnlyWhileTheCountIsOne) {
  const Picoseconds t0 = program(0x34, 5);
  int lows = 0;
  for (int i = 0; i < 200; ++i) {
    Picoseconds at = 0;
    const BYTE bStatus = status(&at);
    const bool expected_low = clocks_between(t0, at) % 5 == 4;
    ASSERT_EQ((bStatus & 0x80) == 0, expected_low) << i;
    lows += expected_low;
    inportb(0x40);  // the count is not latched: the read gives the live count
  }
  EXPECT_GT(lows, 0);
}

TEST_F(IntervalTimerTest, PeriodicModesRaiseIrq0AtEveryWholeCount) {
  for (BYTE bControl : {BYTE{0x34}, BYTE{0x36}}) {
    SCOPED_TRACE(int{bControl});
    g_ticks.clear();
    record_ticks();
    const Picoseconds t0 = program(bControl, 999);
    run_to(t0 + 20 * kMicrosecond * 1000);
    ASSERT_GE(g_ticks.size(), 20u);
    for (std::size_t k = 0; k < g_ticks.size(); ++k) {
      ASSERT_EQ(g_ticks[k], time_of_clock(t0, (k + 1) * 999)) << "tick " << k;
    }
  }
}

struct OneShotCase {
  const char* name;
  BYTE control;
  std::uint64_t irq_clock;  // input clocks after the count: when IRQ 0 comes
  bool output_before;
};

TEST_F(IntervalTimerTest, OneShotModesFireOnceWithoutReloading) {
  const std::vector<OneShotCase> cases = {
      {"mode 0, interrupt on terminal count", 0x30, 1000, false},
      {"mode 4, software strobe", 0x38, 1001, true},
  };
  for (const OneShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_ticks.clear();
    record_ticks();
    Picoseconds t0 = program(c.control, 1000);
    Picoseconds at = 0;
    EXPECT_EQ((status(&at) & 0x80) != 0, c.output_before);
    run_to(t0 + 50 * kMicrosecond * 1000);
    ASSERT_EQ(g_ticks.size(), 1u) << "one interrupt, no reload";
    EXPECT_EQ(g_ticks[0], time_of_clock(t0, c.irq_clock));
    EXPECT_NE(status(&at) & 0x80, 0) << "the output stays high after the count";
    // A new count starts a new shot.
    outportb(0x40, 0x64);
    outportb(0x40, 0x00);
    t0 = machine().now();
    run_to(t0 + 10 * kMicrosecond * 1000);
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(g_ticks[1], time_of_clock(t0, c.irq_clock - 900));
  }
}

TEST_F(IntervalTimerTest, Mode0StopsAtTheFirstByteOfANewCount) {
  const Picoseconds t0 = program(0x30, 40000);
  run_to(t0 + 5000 * kMicrosecond);
  outportb(0x40, 0x10);  // first byte of a new count
  Picoseconds first = 0;
  const WORD wHeld = latched_count(&first);
  EXPECT_EQ(wHeld, mode0_value(40000, clocks_between(t0, first - kMicrosecond)));
  run_to(machine().now() + 3000 * kMicrosecond);
  Picoseconds at = 0;
  EXPECT_EQ(latched_count(&at), wHeld) << "not counting";
  EXPECT_EQ(status(&at) & 0x80, 0) << "the output is low";
  outportb(0x40, 0x27);  // 2710h: 10,000
  const Picoseconds t1 = machine().now();
  run_to(t1 + 1000 * kMicrosecond);
  const WORD wCounting = latched_count(&at);
  EXPECT_EQ(wCounting, mode0_value(10000, clocks_between(t1, at)));
}

TEST_F(IntervalTimerTest, LatchHoldsTheCountUntilBothBytesAreReadWhileCountingGoesOn) {
  record_ticks();
  const Picoseconds t0 = program(0x34, 0);  // 65,536: the high byte moves every 256 clocks
  run_to(t0 + 10 * kMicrosecond * 1000);
  outportb(0x43, 0x00);
  const Picoseconds latched_at = machine().now();
  const WORD expected = static_cast<WORD>(mode2_value(65536, clocks_between(t0, latched_at)));
  run_to(machine().now() + 5000 * kMicrosecond);
  outportb(0x43, 0x00);  // a second latch before the read is ignored
  const BYTE bLow = inportb(0x40);
  run_to(machine().now() + 5000 * kMicrosecond);
  const BYTE bHigh = inportb(0x40);
  EXPECT_EQ(static_cast<WORD>(bLow | bHigh << 8), expected);
  // Counting went on: the next reads give the live count, the ticks came on time.
  const BYTE bLiveLow = inportb(0x40);
  const Picoseconds low_at = machine().now();
  const BYTE bLiveHigh = inportb(0x40);
  const Picoseconds high_at = machine().now();
  EXPECT_EQ(bLiveLow, mode2_value(65536, clocks_between(t0, low_at)) & 0xFF);
  EXPECT_EQ(bLiveHigh, (mode2_value(65536, clocks_between(t0, high_at)) >> 8) & 0xFF);
  run_to(time_of_clock(t0, 65536) + kMicrosecond);
  ASSERT_EQ(g_ticks.size(), 1u);
  EXPECT_EQ(g_ticks[0], time_of_clock(t0, 65536));
}

struct ReadBackCase {
  const char* name;
  BYTE command;
  bool status_first;  // the status was latched too: it is read before the count
};

// The 8254's read-back command latches the count as the counter latch command
// does, while counting goes on.
TEST_F(IntervalTimerTest, ReadBackHoldsTheCountUntilBothBytesAreRead) {
  const std::vector<ReadBackCase> cases = {
      {"count", 0xD2, false},
      {"count and status", 0xC2, true},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picoseconds t0 = program(0x34, 0);
    run_to(t0 + 10 * kMicrosecond * 1000);
    outportb(0x43, c.command);
    const WORD expected =
        static_cast<WORD>(mode2_value(65536, clocks_between(t0, machine().now())));
    run_to(machine().now() + 5000 * kMicrosecond);
    if (c.status_first) {
      EXPECT_EQ(inportb(0x40) & 0x3F, 0x34) << "low then high byte, mode 2, binary";
    }
    const BYTE bLow = inportb(0x40);
    run_to(machine().now() + 5000 * kMicrosecond);
    const BYTE bHigh = inportb(0x40);
    EXPECT_EQ(static_cast<WORD>(bLow | bHigh << 8), expected);
  }
}

TEST_F(IntervalTimerTest, UnlatchedBytesAreEachReadLive) {
  const Picoseconds t0 = program(0x34, 0);
  run_to(t0 + 1000 * kMicrosecond);
  const BYTE bLow = inportb(0x40);
  const Picoseconds low_at = machine().now();
  run_to(machine().now() + 2000 * kMicrosecond);
  const BYTE bHigh = inportb(0x40);
  const Picoseconds high_at = machine().now();
  const std::uint32_t at_low = mode2_value(65536, clocks_between(t0, low_at));
  const std::uint32_t at_high = mode2_value(65536, clocks_between(t0, high_at));
  EXPECT_EQ(bLow, at_low & 0xFF);
  EXPECT_EQ(bHigh, (at_high >> 8) & 0xFF);
  EXPECT_NE(bHigh, (at_low >> 8) & 0xFF) << "the high byte moved on between the reads";
}

struct AccessCase {
  const char* name;
  BYTE control;
  BYTE byte;
  std::uint32_t count;
  bool high_byte;
};

TEST_F(IntervalTimerTest, OneByteAccessModesWriteAndReadTheirByte) {
  const std::vector<AccessCase> cases = {
      {"low byte only", 0x14, 0xC8, 0xC8, false},
      {"high byte only", 0x24, 0x10, 0x1000, true},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_ticks.clear();
    record_ticks();
    outportb(0x43, c.control);
    outportb(0x40, c.byte);
    const Picoseconds t0 = machine().now();
    run_to(t0 + 3 * c.count * kMicrosecond);
    ASSERT_GE(g_ticks.size(), 2u);
    EXPECT_EQ(g_ticks[1], time_of_clock(t0, 2 * c.count));
    for (int i = 0; i < 4; ++i) {
      outportb(0x43, 0x00);
      const Picoseconds at = machine().now();
      const std::uint32_t value = mode2_value(c.count, clocks_between(t0, at));
      ASSERT_EQ(inportb(0x40), c.high_byte ? value >> 8 : value & 0xFF) << i;
    }
  }
}

TEST_F(IntervalTimerTest, ReadAndWriteByteOrdersAreKeptApart) {
  // Reading the low byte between the two count bytes leaves the write order alone.
  outportb(0x43, 0x34);
  outportb(0x40, 0xE8);  // 1000 = 03E8h
  inportb(0x40);         // a read in between
  outportb(0x40, 0x03);
  const Picoseconds t0 = machine().now();
  EXPECT_EQ(machine().timer().count(), 1000u);
  // The read flip-flop now stands at the high byte.
  run_to(t0 + 200 * kMicrosecond);
  const BYTE bHigh = inportb(0x40);
  EXPECT_EQ(bHigh, mode2_value(1000, clocks_between(t0, machine().now())) >> 8);
}

// A count written without a control word while counting waits for the end of
// the cycle (mode 2) or of the half cycle (mode 3).
struct NewCountCase {
  const char* name;
  BYTE control;
  std::vector<std::uint64_t> irq_clocks;  // after the first count: 1000, written at 300
};

TEST_F(IntervalTimerTest, ANewCountDuringCountingTakesEffectAtTheEndOfTheCycleOrHalf) {
  const std::vector<NewCountCase> cases = {
      {"mode 2: after the cycle", 0x34, {1000, 1600, 2200, 2800}},
      // The high half of 1000 ends at 500; the low half of 600 (300 clocks) follows.
      {"mode 3: after the half", 0x36, {800, 1400, 2000, 2600}},
  };
  for (const NewCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_ticks.clear();
    record_ticks();
    const Picoseconds t0 = program(c.control, 1000);
    run_to(time_of_clock(t0, 300));
    outportb(0x40, static_cast<BYTE>(600));
    outportb(0x40, static_cast<BYTE>(600 >> 8));
    Picoseconds at = 0;
    EXPECT_NE(status(&at) & 0x40, 0) << "null count: the count is not loaded yet";
    run_to(time_of_clock(t0, 2900));
    ASSERT_EQ(g_ticks.size(), c.irq_clocks.size());
    for (std::size_t k = 0; k < g_ticks.size(); ++k) {
      EXPECT_EQ(g_ticks[k], time_of_clock(t0, c.irq_clocks[k])) << "tick " << k;
    }
    EXPECT_EQ(status(&at) & 0x40, 0) << "loaded";
    EXPECT_EQ(machine().timer().count(), 600u);
  }
}

TEST_F(IntervalTimerTest, BcdCountsInDecimal) {
  record_ticks();
  const Picoseconds t0 = program(0x35, 0x1000);  // mode 2, BCD: 1000
  run_to(t0 + 2500 * kMicrosecond);
  ASSERT_GE(g_ticks.size(), 2u);
  EXPECT_EQ(g_ticks[1], time_of_clock(t0, 2000));
  for (int i = 0; i < 5; ++i) {
    Picoseconds at = 0;
    const WORD value = latched_count(&at);
    const std::uint32_t decimal = mode2_value(1000, clocks_between(t0, at));
    const WORD bcd = static_cast<WORD>((decimal / 1000) << 12 | (decimal / 100 % 10) << 8 |
                                       (decimal / 10 % 10) << 4 | decimal % 10);
    ASSERT_EQ(value, bcd) << i;
    run_to(machine().now() + 97 * kMicrosecond);
  }
}

TEST_F(IntervalTimerTest, PowerOnStateIsTheBiosSquareWave) {
  Picoseconds at = 0;
  const BYTE bStatus = status(&at);
  EXPECT_EQ(bStatus & 0x3F, 0x36) << "mode 3, low then high byte, binary";
  EXPECT_EQ((bStatus & 0x80) != 0, mode3_output(65536, clocks_between(0, at)));
  const WORD wCount = latched_count(&at);
  EXPECT_EQ(wCount, mode3_value(65536, clocks_between(0, at)) & 0xFFFF);
}

TEST_F(IntervalTimerTest, ControlWordsForOtherChannelsLeaveChannel0Alone) {
  record_ticks();
  const Picoseconds t0 = program(0x34, 1000);
  outportb(0x43, 0xB6);  // channel 2, square wave: the speaker
  outportb(0x42, 0x33);
  outportb(0x42, 0x05);
  outportb(0x43, 0x54);  // channel 1, low byte
  run_to(time_of_clock(t0, 3500));
  ASSERT_EQ(g_ticks.size(), 3u);
  EXPECT_EQ(g_ticks[2], time_of_clock(t0, 3000));
}

}  // namespace
