// The retrace timer measured in virtual time: where the ticks fall against the
// VGA's vertical retrace, how wait_for_retrace counts them, the timer-process
// table, what the BIOS sees before, during and after, and the fatal routines'
// wait of 70 ticks with the graphics screen still shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/STD.h"
#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;
using pc::Vga;

constexpr Picoseconds kMicrosecond = pc::kPicosecondsPerMicrosecond;
constexpr Picoseconds kMillisecond = pc::kPicosecondsPerMillisecond;
constexpr Picoseconds kSecond = pc::kPicosecondsPerSecond;
// The tick's own work after the retrace has begun is a handful of port accesses.
constexpr Picoseconds kTickLatency = 10 * kMicrosecond;

std::uint64_t absolute_line(Picoseconds t) {
  return pc::periods_in(t, Vga::kLinePeriodNumPs, Vga::kLinePeriodDen);
}
std::uint64_t frame_of(Picoseconds t) {
  return absolute_line(t) / Vga::kLinesPerFrame;
}
Picoseconds retrace_start(std::uint64_t frame) {
  return Vga::line_start(frame * Vga::kLinesPerFrame + Vga::kRetraceFirstLine);
}
Picoseconds retrace_end(std::uint64_t frame) {
  return Vga::line_start(frame * Vga::kLinesPerFrame + Vga::kRetraceFirstLine + Vga::kRetraceLines);
}
// True when t lies within kTickLatency after the start of its frame's retrace.
bool just_after_retrace_start(Picoseconds t) {
  Picoseconds start = retrace_start(frame_of(t));
  return t >= start && t - start <= kTickLatency;
}

// Times at which the recording timer process ran.
std::vector<Picoseconds> g_tick_times;
void record_tick() {
  g_tick_times.push_back(pc::Machine::current().now());
}

std::string g_process_log;
void process_a() {
  g_process_log += 'A';
}
void process_b() {
  g_process_log += 'B';
}
void process_c() {
  g_process_log += 'C';
}

// Where in the port log each run of the noting process fell, and whether the
// timer interrupt was still in service then.
std::vector<pc::PortAccess>* g_port_log = nullptr;
std::vector<std::size_t> g_log_size_at_process;
std::vector<bool> g_in_service_at_process;
void note_where_the_process_runs() {
  g_log_size_at_process.push_back(g_port_log->size());
  g_in_service_at_process.push_back((pc::Machine::current().pic().in_service() & 1) != 0);
}

class RetraceTimerTest : public test_support::MachineTest {
 protected:
  // Every case starts from the state of a fresh program, also when a run of
  // the test program takes several cases in one process.
  void SetUp() override {
    g_tick_times.clear();
    g_process_log.clear();
    g_log_size_at_process.clear();
    g_in_service_at_process.clear();
    wNumber_Of_Processes = 0;
    bRetrace_Count = 0;
    bRetrace_Clock = 0;
    OLD_INT_08H = 0;
  }
  void TearDown() override { disable_retrace_timer(); }

  // Starts the timer with the tick recorder installed.
  void enable_with_recorder() {
    install_timer_process(far_address(record_tick));
    enable_retrace_timer();
  }
  // Lets `ticks` ticks pass with the program idle, without touching the count.
  void let_ticks_pass(std::size_t ticks) {
    std::size_t target = g_tick_times.size() + ticks;
    while (g_tick_times.size() < target) idle();
  }
};

TEST_F(RetraceTimerTest, EveryTickLandsJustAfterAVerticalRetraceBegins) {
  enable_with_recorder();
  let_ticks_pass(200);
  std::uint64_t previous_frame = frame_of(g_tick_times.front()) - 1;
  for (Picoseconds t : g_tick_times) {
    ASSERT_TRUE(just_after_retrace_start(t)) << "tick at " << t << " ps";
    ASSERT_NE(vga().input_status(t) & 0x08, 0);
    // One tick per frame, in every frame.
    ASSERT_EQ(frame_of(t), previous_frame + 1);
    previous_frame = frame_of(t);
  }
}

// Enabling finds the start of a retrace, letting one in progress pass, and
// starts the count of 16572 there; the first tick serves the retrace after it.
TEST_F(RetraceTimerTest, EnableStartsTheCountAtTheNextRetraceStart) {
  struct Case {
    const char* name;
    int line;  // line of frame 3 at which enable is called
    std::uint64_t synced_frame;
  };
  for (const Case& c : {Case{"during display", 100, 3}, Case{"during retrace", 412, 4},
                        Case{"after retrace", 430, 4}}) {
    SCOPED_TRACE(c.name);
    pc::Machine fresh(dir());
    fresh.make_current();
    Picoseconds call = Vga::line_start(3 * Vga::kLinesPerFrame + c.line) + 5 * kMicrosecond;
    fresh.run_until(call);
    fresh.disable_interrupts();
    enable_retrace_timer();
    EXPECT_TRUE(fresh.interrupts_enabled());
    EXPECT_EQ(fresh.vector(8), far_address(TIMER_INTERRUPT));
    EXPECT_EQ(fresh.timer().count(), 16572u);
    Picoseconds count_start = retrace_start(c.synced_frame);
    Picoseconds expected_tick = count_start + 16572ULL * kSecond / pc::IntervalTimer::kInputClockHz;
    EXPECT_GE(fresh.timer().next_tick(), expected_tick);
    EXPECT_LE(fresh.timer().next_tick(), expected_tick + kTickLatency);
    disable_retrace_timer();
    machine().make_current();
  }
}

TEST_F(RetraceTimerTest, WaitReturnsAtTheTickThatTheCountSays) {
  // Ticks that pass between two calls, and the ticks the second call then waits.
  struct Case {
    BYTE retraces;
    std::size_t ticks_between;
    std::size_t ticks_waited;
  };
  const Case cases[] = {
      {0, 0, 1},     {1, 0, 1},     {1, 5, 1},     {2, 0, 2},    {70, 0, 70},
      {70, 68, 2},   {70, 69, 1},   {70, 100, 1},  {70, 255, 1}, {70, 256, 70},
      {70, 300, 26}, {255, 0, 255}, {255, 254, 1}, {0, 3, 1},
  };
  enable_with_recorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wait_for_retrace(" << int(c.retraces) << ") after "
                                    << c.ticks_between << " ticks");
    wait_for_retrace(1);
    let_ticks_pass(c.ticks_between);
    EXPECT_EQ(int{bRetrace_Count}, static_cast<BYTE>(c.ticks_between));
    std::size_t before = g_tick_times.size();
    wait_for_retrace(c.retraces);
    EXPECT_EQ(g_tick_times.size() - before, c.ticks_waited);
    // It returns right after that tick's routine, just after the retrace began.
    EXPECT_TRUE(just_after_retrace_start(machine().now()));
    EXPECT_EQ(frame_of(machine().now()), frame_of(g_tick_times.back()));
    EXPECT_EQ(int{bRetrace_Count}, 0);
  }
}

TEST_F(RetraceTimerTest, WaitFromTheMiddleOfAFrameReturnsAtTheNextTick) {
  enable_with_recorder();
  for (BYTE n : {BYTE{0}, BYTE{1}}) {
    wait_for_retrace(1);
    machine().run_until(machine().now() + 7 * kMillisecond);
    Picoseconds call = machine().now();
    wait_for_retrace(n);
    Picoseconds next_retrace = retrace_start(frame_of(call));
    if (next_retrace < call) next_retrace = retrace_start(frame_of(call) + 1);
    EXPECT_GE(machine().now(), next_retrace);
    EXPECT_LE(machine().now(), next_retrace + kTickLatency);
  }
}

// A tick held off by the program past the end of the retrace waits in the
// routine for the next retrace: the frame it belonged to gets no tick.
TEST_F(RetraceTimerTest, LateTickWaitsForTheFollowingRetrace) {
  enable_with_recorder();
  wait_for_retrace(1);
  std::uint64_t frame = frame_of(machine().now());
  std::size_t ticks = g_tick_times.size();
  disable();
  machine().run_until(retrace_end(frame + 1) + 50 * kMicrosecond);
  EXPECT_EQ(g_tick_times.size(), ticks);  // the request waits while interrupts are off
  EXPECT_NE(machine().pic().requests() & 1, 0);
  BYTE count_before = bRetrace_Count;
  enable();
  ASSERT_GT(g_tick_times.size(), ticks);
  Picoseconds late_tick = g_tick_times[ticks];
  EXPECT_EQ(frame_of(late_tick), frame + 2);
  EXPECT_TRUE(just_after_retrace_start(late_tick));
  EXPECT_NE(int{bRetrace_Count}, count_before);
  // From there the ticks are locked to the retrace again, one per frame.
  let_ticks_pass(5);
  for (std::size_t i = g_tick_times.size() - 4; i < g_tick_times.size(); ++i) {
    EXPECT_TRUE(just_after_retrace_start(g_tick_times[i]));
    EXPECT_EQ(frame_of(g_tick_times[i]), frame_of(g_tick_times[i - 1]) + 1);
  }
}

TEST_F(RetraceTimerTest, ProcessesRunInOrderAndRemovalKeepsTheOrder) {
  install_timer_process(far_address(process_a));
  install_timer_process(far_address(process_b));
  install_timer_process(far_address(process_c));
  enable_retrace_timer();
  wait_for_retrace(1);
  EXPECT_EQ(g_process_log, "ABC");
  uninstall_timer_process(0);
  EXPECT_EQ(wNumber_Of_Processes, 2);
  EXPECT_EQ(lpTimer_Process[0], far_address(process_b));
  EXPECT_EQ(lpTimer_Process[1], far_address(process_c));
  g_process_log.clear();
  wait_for_retrace(1);
  EXPECT_EQ(g_process_log, "BC");
  // Removing the last entry and then a number not in use.
  uninstall_timer_process(1);
  uninstall_timer_process(1);
  uninstall_timer_process(0xFFFF);
  EXPECT_EQ(wNumber_Of_Processes, 1);
  g_process_log.clear();
  wait_for_retrace(1);
  EXPECT_EQ(g_process_log, "B");
}

// The tick re-arms the timer, runs its processes, and only then ends the
// interrupt: the processes run with the timer interrupt in service.
TEST_F(RetraceTimerTest, EndOfInterruptFollowsTheProcesses) {
  using pc::PortAccess;
  enable_retrace_timer();
  wait_for_retrace(1);
  std::vector<PortAccess> log;
  g_port_log = &log;
  machine().set_port_log(&log);
  install_timer_process(far_address(note_where_the_process_runs));
  install_timer_process(far_address(note_where_the_process_runs));
  wait_for_retrace(1);
  machine().set_port_log(nullptr);
  g_port_log = nullptr;
  ASSERT_EQ(g_log_size_at_process.size(), 2u);
  const std::size_t at = g_log_size_at_process[0];
  EXPECT_EQ(g_log_size_at_process[1], at) << "no port access between the two processes";
  ASSERT_GE(at, 3u);
  const std::vector<PortAccess> rearm(log.begin() + static_cast<long>(at) - 3,
                                      log.begin() + static_cast<long>(at));
  EXPECT_EQ(rearm,
            (std::vector<PortAccess>{{0x43, 0x34, true}, {0x40, 0xBC, true}, {0x40, 0x40, true}}));
  ASSERT_EQ(log.size(), at + 1) << "one access after the processes";
  EXPECT_EQ(log[at], (PortAccess{0x20, 0x20, true}));
  EXPECT_EQ(g_in_service_at_process, (std::vector<bool>{true, true}));
  EXPECT_EQ(machine().pic().in_service(), 0);
}

TEST_F(RetraceTimerTest, TableHoldsTwentyProcessesAndIgnoresMore) {
  for (int i = 0; i < 20; ++i) install_timer_process(far_address(process_a));
  install_timer_process(far_address(process_b));
  EXPECT_EQ(wNumber_Of_Processes, 20);
  for (DWORD lpProcess : lpTimer_Process) EXPECT_EQ(lpProcess, far_address(process_a));
  enable_retrace_timer();
  wait_for_retrace(1);
  EXPECT_EQ(g_process_log, std::string(20, 'A'));
}

TEST_F(RetraceTimerTest, WithoutProcessesATickCountsRearmsAndEndsTheInterrupt) {
  enable_retrace_timer();
  wait_for_retrace(1);
  EXPECT_EQ(machine().pic().in_service(), 0);
  EXPECT_EQ(machine().timer().count(), 16572u);
  Picoseconds rearmed =
      machine().timer().next_tick() - 16572ULL * kSecond / pc::IntervalTimer::kInputClockHz;
  EXPECT_TRUE(just_after_retrace_start(rearmed));
}

TEST_F(RetraceTimerTest, RetraceClockCountsResetsAndWraps) {
  enable_with_recorder();
  let_ticks_pass(10);
  EXPECT_EQ(get_retrace_clock(), 10);
  reset_retrace_clock();
  EXPECT_EQ(get_retrace_clock(), 0);
  let_ticks_pass(3);
  EXPECT_EQ(get_retrace_clock(), 3);
  bRetrace_Clock = 65535;
  let_ticks_pass(2);
  EXPECT_EQ(get_retrace_clock(), 1);
  disable();
  reset_retrace_clock();
  EXPECT_TRUE(machine().interrupts_enabled());
}

TEST_F(RetraceTimerTest, BiosTimeOfDayStandsStillWhileInstalledAndRunsAgainAfter) {
  const std::uint32_t bios_rate_ticks_in_10s =
      static_cast<std::uint32_t>(10ULL * pc::IntervalTimer::kInputClockHz / 65536);  // 182
  std::uint32_t start = machine().bios_time_of_day();
  machine().run_until(machine().now() + 10 * kSecond);
  EXPECT_EQ(machine().bios_time_of_day() - start, bios_rate_ticks_in_10s);

  enable_retrace_timer();
  std::uint32_t frozen = machine().bios_time_of_day();
  machine().run_until(machine().now() + 10 * kSecond);
  EXPECT_EQ(machine().bios_time_of_day(), frozen);

  disable_retrace_timer();
  EXPECT_EQ(machine().vector(8), pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(machine().timer().count(), 65536u);
  machine().run_until(machine().now() + 10 * kSecond);
  EXPECT_EQ(machine().bios_time_of_day() - frozen, bios_rate_ticks_in_10s);
}

TEST_F(RetraceTimerTest, DisablingTwiceLeavesThePreviousVectorAndRate) {
  enable_retrace_timer();
  disable_retrace_timer();
  disable();
  disable_retrace_timer();
  EXPECT_TRUE(machine().interrupts_enabled());
  EXPECT_EQ(machine().vector(8), pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(machine().timer().count(), 65536u);
  EXPECT_TRUE(machine().timer().running());
  std::uint32_t start = machine().bios_time_of_day();
  machine().run_until(machine().now() + kSecond);
  EXPECT_EQ(machine().bios_time_of_day() - start, 18u);
}

TEST_F(RetraceTimerTest, EnablingTwiceStillRestoresTheBiosHandler) {
  enable_retrace_timer();
  enable_retrace_timer();
  disable_retrace_timer();
  EXPECT_EQ(machine().vector(8), pc::Machine::kBiosTimerHandler);
}

TEST_F(RetraceTimerTest, DisableWithoutEnableKeepsTheVector) {
  disable_retrace_timer();
  EXPECT_EQ(machine().vector(8), pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(machine().timer().count(), 65536u);
}

// What the library writes to the timer: channel 0 as a rate generator, the
// count low byte then high byte, in binary.
TEST_F(RetraceTimerTest, TheTimerRunsAsARateGenerator) {
  enable_retrace_timer();
  outportb(0x43, 0xE2);  // read-back: the status of channel 0
  EXPECT_EQ(inportb(0x40) & 0x3F, 0x34);
  outportb(0x43, 0x00);
  const Picoseconds latched = machine().now();
  const BYTE bLow = inportb(0x40);
  const WORD wCount = static_cast<WORD>(bLow | inportb(0x40) << 8);
  const Picoseconds since_count =
      latched - (machine().timer().next_tick() -
                 pc::time_after_periods(0, 16572, kSecond, pc::IntervalTimer::kInputClockHz));
  EXPECT_EQ(wCount, 16572 - pc::periods_in(since_count, kSecond, pc::IntervalTimer::kInputClockHz));
  disable_retrace_timer();
  outportb(0x43, 0xE2);
  EXPECT_EQ(inportb(0x40) & 0x3F, 0x34);
}

TEST_F(RetraceTimerTest, RasterMeterTurnsColourZeroWhiteAndBlack) {
  raster_meter(7);
  for (int component = 0; component < 3; ++component) EXPECT_EQ(vga().dac(0, component), 63);
  raster_meter(0);
  for (int component = 0; component < 3; ++component) EXPECT_EQ(vga().dac(0, component), 0);
}

// ---------------------------------------------------------------------------
// The fatal routines: about a second with the last picture still shown, then
// the text screen and the message.

constexpr std::uint32_t kRed = 0xFF0000u;

// Each tick of the wait tells on the standard error what the monitor shows:
// 'G' while the red graphics screen drawn before the error is still there,
// 'T' once it is gone.
void report_the_screen_at_each_tick() {
  const pc::Vga& vga = pc::Machine::current().vga();
  const bool graphics_shown = vga.graphics_mode() && vga.picture().at(160, 100) == kRed;
  std::fputc(graphics_shown ? 'G' : 'T', stderr);
}

void report_the_end() {
  std::fputs("end\n", stderr);
}

// In the child: the services up, a red graphics screen shown for a frame, the
// reporter installed; the program's standard output joins the standard error.
void start_a_program_with_a_red_screen() {
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  init_program();
  set_graphics_mode();
  outportb(0x3C8, 1);
  for (BYTE c : {63, 0, 0}) outportb(0x3C9, c);
  clear_screen(1);
  wait_for_retrace(2);
  install_timer_process(far_address(report_the_screen_at_each_tick));
  std::atexit(report_the_end);
  std::fputs("ticks: ", stderr);
}

using FatalErrorDeathTest = RetraceTimerTest;

TEST_F(FatalErrorDeathTest, BothRoutinesKeepTheGraphicsScreenForSeventyTicksBeforeTheMessage) {
  struct Routine {
    const char* name;
    void (*call)();
    const char* message;
  };
  const Routine routines[] = {
      {"terminate_program", [] { terminate_program("Unable to open FONT file"); },
       "Unable to open FONT file\nend\n"},
      {"new_error_handler", [] { new_error_handler(); },
       "Error allocating memory - Free up some RAM and try again\n"},
  };
  for (const Routine& routine : routines) {
    EXPECT_EXIT(
        {
          start_a_program_with_a_red_screen();
          routine.call();
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr("ticks: " + std::string(70, 'G') + routine.message))
        << routine.name;
  }
}

}  // namespace
