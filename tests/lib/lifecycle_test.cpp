// Program start and end as whole processes: the run time's order (start-up
// routine, main, exit routine, global destructors), the fatal routines and
// their exit code, and the allocation limit that lets tests run out of memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "host/run/allocation_limit.h"
#include "host/run/run_time.h"
#include "lib/STD.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

// The compiler may leave out an allocation whose memory never escapes; one
// stored here always happens.
void* volatile g_escaped_memory = nullptr;
template <typename T>
T* escape(T* lpMemory) {
  g_escaped_memory = lpMemory;
  return lpMemory;
}

int g_ticks = 0;
void count_tick() {
  ++g_ticks;
}

// A global object built before run_program registers the exit routine, so its
// destructor runs after that routine: it reports what the machine looks like
// then, on the standard error that the death tests read.
struct ExitProbe {
  bool blArmed = false;
  ~ExitProbe() {
    if (!blArmed || !pc::Machine::has_current()) return;
    pc::Machine& machine = pc::Machine::current();
    std::fprintf(stderr, "probe: timer=%s keyboard=%s rate=%u mode=%02X scan=%u keys=%u ticks=%d\n",
                 machine.vector(8) == pc::Machine::kBiosTimerHandler ? "BIOS" : "other",
                 machine.vector(9) == pc::Machine::kBiosKeyboardHandler ? "BIOS" : "other",
                 machine.timer().count(), machine.vga().mode(), unsigned{wScanCode_Buffer_Size},
                 unsigned{wKeyboard_Buffer_Size}, g_ticks);
  }
};
ExitProbe g_probe;

// In the child process of a death test: the program's standard output goes to
// the standard error, which the test checks, and the probe reports at the end.
void prepare_child() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  g_probe.blArmed = true;
}

void set_graphics_mode() {
  REGS Regs;
  Regs.ax = 0x0013;
  int86(0x10, &Regs, &Regs);
}

// Lets `count` key bytes arrive in the scan-code ring while the program waits.
void type_bytes_during_retraces(int count) {
  pc::Machine& machine = pc::Machine::current();
  for (int i = 0; i < count; ++i) {
    BYTE bByte = static_cast<BYTE>(0x10 + i);
    machine.keyboard().send_bytes(&bByte, 1, machine.now());
    wait_for_retrace(1);
  }
}

void main_that_returns() {
  set_graphics_mode();
  install_timer_process(far_address(count_tick));
  type_bytes_during_retraces(3);
  g_ticks = 0;
}

void main_that_cannot_open_its_font() {
  set_graphics_mode();
  install_timer_process(far_address(count_tick));
  wait_for_retrace(1);
  g_ticks = 0;
  // Keys typed during the second that terminate_program waits.
  pc::Machine& machine = pc::Machine::current();
  const BYTE bBytes[] = {0x1E, 0x9E};
  machine.keyboard().send_bytes(bBytes, 2, machine.now());
  terminate_program("Unable to open FONT file");
}

void main_that_runs_out_of_memory() {
  set_graphics_mode();
  install_timer_process(far_address(count_tick));
  wait_for_retrace(1);
  g_ticks = 0;
  host::set_allocation_limit(0);
  int* lpValues = escape(new int[16]);
  std::printf("allocation returned %p\n", static_cast<void*>(lpValues));
}

// Allocates exactly 64 bytes and nothing else.
void main_that_allocates() {
  char* lpText = escape(new char[64]);
  std::printf("allocation returned %s\n", lpText != nullptr ? "memory" : "null");
  delete[] lpText;
}

const char* const kMemoryMessage =
    "Error allocating memory - Free up some RAM and try again\n\n"
    "Morlevan v1.1 - sinus bobs editor\n";

using LifecycleDeathTest = test_support::MachineTest;

TEST_F(LifecycleDeathTest, NormalEndRunsTheExitRoutineBeforeTheDestructors) {
  // The exit routine converted the three waiting bytes, then the destructors
  // found the BIOS handlers back and the power-on rate.
  EXPECT_EXIT(
      {
        prepare_child();
        host::run_program(main_that_returns);
      },
      ExitedWithCode(0),
      HasSubstr("probe: timer=BIOS keyboard=BIOS rate=65536 mode=13 scan=0 keys=3 ticks=0\n"));
}

TEST_F(LifecycleDeathTest, TerminateProgramWaitsRestoresPrintsAndExitsWithOne) {
  // 70 ticks, then vectors, rate and text mode back, the message and one
  // newline; the exit routine converted the keys typed during the wait.
  EXPECT_EXIT(
      {
        prepare_child();
        host::run_program(main_that_cannot_open_its_font);
      },
      ExitedWithCode(1),
      HasSubstr("Unable to open FONT file\n"
                "probe: timer=BIOS keyboard=BIOS rate=65536 mode=03 scan=0 keys=2 ticks=70\n"));
}

TEST_F(LifecycleDeathTest, FailedAllocationAfterStartUpEndsWithTheMemoryMessage) {
  EXPECT_EXIT(
      {
        prepare_child();
        host::run_program(main_that_runs_out_of_memory);
      },
      ExitedWithCode(1),
      HasSubstr(std::string(kMemoryMessage) +
                "probe: timer=BIOS keyboard=BIOS rate=65536 mode=03 scan=0 keys=0 ticks=70\n"));
}

TEST_F(LifecycleDeathTest, AllocationLimitFromTheEnvironmentAppliesAfterStartUp) {
  EXPECT_EXIT(
      {
        prepare_child();
        setenv("MORLEVAN_TEST_ALLOCATION_LIMIT", "63", 1);
        host::run_program(main_that_allocates);
      },
      ExitedWithCode(1), HasSubstr(kMemoryMessage));
  EXPECT_EXIT(
      {
        prepare_child();
        setenv("MORLEVAN_TEST_ALLOCATION_LIMIT", "64", 1);
        host::run_program(main_that_allocates);
      },
      ExitedWithCode(0), HasSubstr("allocation returned memory\n"));
}

// Runs before the exit routine: the program's timer handler is still in place.
int end_with_code_5() {
  pc::Machine& machine = pc::Machine::current();
  std::fprintf(stderr, "end of main: timer=%s\n",
               machine.vector(8) == pc::Machine::kBiosTimerHandler ? "BIOS" : "other");
  return 5;
}

TEST_F(LifecycleDeathTest, TheEndOfMainGivesTheExitCodeBeforeTheExitRoutine) {
  // The code comes first; then the exit routine and the destructors as always.
  EXPECT_EXIT(
      {
        prepare_child();
        host::run_program(main_that_returns, end_with_code_5);
      },
      ExitedWithCode(5),
      HasSubstr("end of main: timer=other\n"
                "probe: timer=BIOS keyboard=BIOS rate=65536 mode=13 scan=0 keys=3 ticks=0\n"));
}

// Outside the span in which the retrace timer runs there is no tick to wait
// for: the fatal routine goes on at once instead of waiting for ever.
TEST_F(LifecycleDeathTest, TerminateProgramBeforeStartUpDoesNotWait) {
  EXPECT_EXIT(
      {
        prepare_child();
        terminate_program("Unable to create FONT file");
      },
      ExitedWithCode(1),
      HasSubstr("Unable to create FONT file\n"
                "probe: timer=BIOS keyboard=BIOS rate=65536 mode=03 scan=0 keys=0 ticks=0\n"));
}

using LifecycleTest = test_support::MachineTest;

TEST_F(LifecycleTest, InitProgramBringsTheServicesUp) {
  wNumber_Of_Processes = 5;
  add_key(30, 1);
  blEscape_Pressed = 1;
  init_program();
  EXPECT_EQ(wNumber_Of_Processes, 0);
  EXPECT_EQ(wKeyboard_Buffer_Size, 0);
  EXPECT_EQ(int{blEscape_Pressed}, 0);
  EXPECT_EQ(machine().vector(8), far_address(TIMER_INTERRUPT));
  EXPECT_EQ(machine().vector(9), far_address(KEYBOARD_HANDLER));
  EXPECT_EQ(OLD_INT_08H, pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(OLD_INT_09H, pc::Machine::kBiosKeyboardHandler);
  EXPECT_EQ(machine().timer().count(), 16572u);
  EXPECT_EQ(std::get_new_handler(), &new_error_handler);
  std::set_new_handler(nullptr);
  exit_program();
  EXPECT_EQ(machine().vector(8), pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(machine().vector(9), pc::Machine::kBiosKeyboardHandler);
  EXPECT_EQ(machine().timer().count(), 65536u);
}

TEST(AllocationLimitTest, CountsBytesSinceSetAndFailsAboveTheLimit) {
  host::set_allocation_limit(100);
  char* lpFirst = escape(new char[60]);
  char* lpSecond = escape(new (std::nothrow) char[41]);  // 101 bytes: over the limit
  char* lpThird = escape(new (std::nothrow) char[40]);   // exactly 100
  std::size_t used = host::bytes_allocated_since_limit();
  bool blThrew = false;
  try {
    char* lpFourth = escape(new char[1]);
    delete[] lpFourth;
  } catch (const std::bad_alloc&) {
    blThrew = true;
  }
  host::clear_allocation_limit();
  EXPECT_NE(lpFirst, nullptr);
  EXPECT_EQ(lpSecond, nullptr);
  EXPECT_NE(lpThird, nullptr);
  EXPECT_EQ(used, 100u);
  EXPECT_TRUE(blThrew);
  delete[] lpFirst;
  delete[] lpThird;
  char* lpAfter = escape(new char[1000]);
  EXPECT_NE(lpAfter, nullptr);
  delete[] lpAfter;
}

int g_handler_calls = 0;
void freeing_handler() {
  ++g_handler_calls;
  host::clear_allocation_limit();  // as if memory had been freed
}

TEST(AllocationLimitTest, CallsTheNewHandlerAndTriesAgain) {
  std::new_handler previous = std::set_new_handler(freeing_handler);
  host::set_allocation_limit(0);
  int* lpValue = escape(new int(7));
  std::set_new_handler(previous);
  EXPECT_EQ(g_handler_calls, 1);
  EXPECT_EQ(*lpValue, 7);
  delete lpValue;
}

}  // namespace
