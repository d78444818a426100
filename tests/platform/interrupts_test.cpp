// The interval timer, the interrupt controller, the interrupt flag and the
// vector table: rates over long virtual spans, pending and masked requests,
// and no second delivery before the end of interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;

// Handlers are plain functions handed to far_address and can't carry state, so they report through
// these namespace-scope variables. The variables outlive a test, so the fixture's constructor
// resets them.
int iTicks;
int iKeyboard_Calls;
bool blSend_Eoi = true;

void COUNTING_TIMER() {
  ++iTicks;
  // Without this write the timer line stays in service, which lets a test choose when the next
  // delivery may happen.
  if (blSend_Eoi) outportb(0x20, 0x20);
}

void COUNTING_KEYBOARD() {
  ++iKeyboard_Calls;
  inportb(0x60);
  outportb(0x20, 0x20);
}

class InterruptsTest : public test_support::MachineTest {
 protected:
  InterruptsTest() {
    iTicks = 0;
    iKeyboard_Calls = 0;
    blSend_Eoi = true;
  }
  void install_counting_timer() { machine().set_vector(0x08, far_address(COUNTING_TIMER)); }
  void program_timer(WORD wCount) {
    // 34h selects channel 0, low then high byte, mode 2, binary. The low byte must go first: 16572
    // is 40BCh, so BCh is written, then 40h, and counting starts with the second byte.
    outportb(0x43, 0x34);
    outportb(0x40, static_cast<BYTE>(wCount));
    outportb(0x40, static_cast<BYTE>(wCount >> 8));
  }
};

// Interrupts expected from a count started at `start` until `end`: one every
// count input clocks of 1,193,182 Hz, counted exactly.
std::uint64_t expected_ticks(Picoseconds start, Picoseconds end, std::uint64_t count) {
  // 200 s is 2e14 ps, and times 1193182 that is about 2.4e20, too big for 64 bits. Multiplying
  // before the single division keeps the result exact. The count must not be 0; callers pass 65536
  // instead.
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(end - start) * 1193182 /
                                    (static_cast<Wide>(count) * 1000000000000ULL));
}

struct RateCase {
  WORD wCount;
  double dRate_Hz;
};

class TimerRateTest : public InterruptsTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TimerRateTest, CountGivesItsRateWithoutDrift) {
  install_counting_timer();
  program_timer(GetParam().wCount);
  const Picoseconds start = machine().now();
  const Picoseconds span = 200 * pc::kPicosecondsPerSecond;
  machine().run_until(start + span);
  // A written count of 0 stands for 65536, the longest period: 1193182 / 65536 is about 18.2065
  // Hz.
  std::uint64_t count = GetParam().wCount == 0 ? 65536 : GetParam().wCount;
  // Exactly the whole periods that fit: nothing lost or gained over 200 s.
  EXPECT_EQ(static_cast<std::uint64_t>(iTicks), expected_ticks(start, machine().now(), count));
  // Dropping the unfinished last period lowers the average by less than 1/200 = 0.005 Hz, so 0.01
  // is wide enough: 14399 ticks give 71.995.
  EXPECT_NEAR(iTicks / 200.0, GetParam().dRate_Hz, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimerRateTest,
                         ::testing::Values(RateCase{16572, 72.0}, RateCase{0, 18.2065}));

TEST_F(InterruptsTest, FirstTickComesOneCountAfterTheCountIsWritten) {
  install_counting_timer();
  program_timer(1000);
  const Picoseconds written = machine().now();
  // About 838.1 us. The microsecond on either side below absorbs the rounding down.
  const Picoseconds period = 1000 * pc::kPicosecondsPerSecond / 1193182;
  machine().run_until(written + period - pc::kPicosecondsPerMicrosecond);
  EXPECT_EQ(iTicks, 0);
  machine().run_until(written + period + pc::kPicosecondsPerMicrosecond);
  EXPECT_EQ(iTicks, 1);
}

TEST_F(InterruptsTest, ControlByteStopsTheChannelUntilTheCountIsWritten) {
  install_counting_timer();
  outportb(0x43, 0x34);
  machine().run_until(machine().now() + pc::kPicosecondsPerSecond);
  EXPECT_EQ(iTicks, 0);
  outportb(0x40, 0x00);
  outportb(0x40, 0x00);
  machine().run_until(machine().now() + pc::kPicosecondsPerSecond);
  // One second holds 18.2 periods of 65536 clocks, so 18 whole ones.
  EXPECT_EQ(iTicks, 18);
}

TEST_F(InterruptsTest, RequestWhileDisabledIsDeliveredOnEnable) {
  install_counting_timer();
  program_timer(16572);
  disable();
  // At 72 Hz about seven periods pass, but the controller keeps one request bit per line.
  machine().run_until(machine().now() + 100 * pc::kPicosecondsPerMillisecond);
  EXPECT_EQ(iTicks, 0);
  EXPECT_TRUE(machine().pic().requests() & 1);
  // Delivery happens inside this call, as the next check runs no further machine time.
  enable();
  EXPECT_EQ(iTicks, 1) << "several ticks merge into one pending request";
}

TEST_F(InterruptsTest, MaskedRequestIsDeliveredOnUnmask) {
  install_counting_timer();
  program_timer(16572);
  // Only bit 0 changes, so the masks of the other lines stay as they were.
  outportb(0x21, inportb(0x21) | 0x01);
  machine().run_until(machine().now() + 50 * pc::kPicosecondsPerMillisecond);
  EXPECT_EQ(iTicks, 0);
  outportb(0x21, inportb(0x21) & 0xFE);
  EXPECT_EQ(iTicks, 1);
}

TEST_F(InterruptsTest, NoSecondDeliveryOnALineBeforeItsEndOfInterrupt) {
  install_counting_timer();
  // Must be set before the timer runs, or the first handler call would acknowledge itself.
  blSend_Eoi = false;
  program_timer(16572);
  machine().run_until(machine().now() + 100 * pc::kPicosecondsPerMillisecond);
  EXPECT_EQ(iTicks, 1);
  EXPECT_TRUE(machine().pic().in_service() & 1);
  // A lower priority line waits behind it too.
  machine().set_vector(0x09, far_address(COUNTING_KEYBOARD));
  const BYTE bByte = 0x1E;
  machine().keyboard().send_bytes(&bByte, 1, machine().now());
  machine().run_until(machine().now() + 10 * pc::kPicosecondsPerMillisecond);
  EXPECT_EQ(iKeyboard_Calls, 0);
  // This ends the first timer interrupt. The handler runs again at once and still sends no end of
  // interrupt, so the keyboard needs a second write.
  outportb(0x20, 0x20);
  EXPECT_EQ(iTicks, 2) << "the pending timer request goes first";
  outportb(0x20, 0x20);
  EXPECT_EQ(iKeyboard_Calls, 1);
}

TEST_F(InterruptsTest, HandlerRunsWithInterruptsDisabledAndTheFlagComesBack) {
  // Static so that the captureless lambda can reach it. It starts true so that the test fails if
  // the handler never runs.
  static bool blFlag_Inside = true;
  machine().set_vector(0x08, far_address([] {
                         blFlag_Inside = pc::Machine::current().interrupts_enabled();
                         outportb(0x20, 0x20);
                       }));
  program_timer(1000);
  machine().run_until(machine().now() + pc::kPicosecondsPerMillisecond);
  EXPECT_FALSE(blFlag_Inside);
  EXPECT_TRUE(machine().interrupts_enabled());
}

TEST_F(InterruptsTest, BiosHandlersAreInstalledAtPowerOn) {
  EXPECT_EQ(machine().vector(0x08), pc::Machine::kBiosTimerHandler);
  EXPECT_EQ(machine().vector(0x09), pc::Machine::kBiosKeyboardHandler);
  // Vector 8 lies at 8 * 4 = 20h, offset word first and segment word second, so it reads
  // F000:FEA5.
  EXPECT_EQ(peek(0x0000, 0x0020), 0xFEA5);
  EXPECT_EQ(peek(0x0000, 0x0022), 0xF000);
  // The BIOS timer handler counts the time of day at the power-on rate.
  machine().run_until(10 * pc::kPicosecondsPerSecond);
  // The start is 0 because the count has been running since power on; ten seconds give 182 ticks.
  EXPECT_EQ(machine().bios_time_of_day(), expected_ticks(0, machine().now(), 65536));
}

TEST_F(InterruptsTest, BiosKeyboardHandlerTakesAndAcknowledgesBytes) {
  const BYTE bBytes[3] = {0x1E, 0x9E, 0x01};
  machine().keyboard().send_bytes(bBytes, 3, machine().now());
  machine().run_until(machine().now() + 10 * pc::kPicosecondsPerMillisecond);
  EXPECT_EQ(machine().keyboard().bytes_waiting(), 0u);
  // An empty buffer shows the bytes were taken; a clear in-service register shows the last one was
  // acknowledged too.
  EXPECT_EQ(machine().pic().in_service(), 0);
}

TEST_F(InterruptsTest, FarAddressIsStableAndCallsTheRoutine) {
  DWORD dwFirst = far_address(COUNTING_TIMER);
  EXPECT_EQ(far_address(COUNTING_TIMER), dwFirst);
  EXPECT_NE(far_address(COUNTING_KEYBOARD), dwFirst);
  // The routine is called directly here, with no interrupt to acknowledge.
  blSend_Eoi = false;
  call_far(dwFirst);
  EXPECT_EQ(iTicks, 1);
}

TEST_F(InterruptsTest, StopRequestRunsTheHandlerAtTheNextPollPointOutsideInterrupts) {
  static int iStops;
  static int iStops_Seen_In_Handler;
  iStops = 0;
  // With -1 as the start value, a 0 later proves that the handler ran and saw no stop.
  iStops_Seen_In_Handler = -1;
  machine().set_stop_handler([] { ++iStops; });
  machine().set_vector(0x08, far_address([] {
                         pc::Machine::current().request_stop();
                         inportb(0x3DA);  // a poll point inside the interrupt routine: no stop here
                         iStops_Seen_In_Handler = iStops;
                         outportb(0x20, 0x20);
                       }));
  program_timer(1000);
  while (iStops == 0) idle();
  EXPECT_EQ(iStops_Seen_In_Handler, 0);
  EXPECT_EQ(iStops, 1);
  // Running the stop handler also uses up the request.
  EXPECT_FALSE(machine().stop_requested());
}

TEST_F(InterruptsTest, HeldStopRequestsAreNotHonoured) {
  static int iStops;
  iStops = 0;
  machine().set_stop_handler([] { ++iStops; });
  // The hold comes before the request, so no poll point can honour it first.
  hold_stop_requests();
  machine().request_stop();
  for (int i = 0; i < 100; ++i) inportb(0x3DA);
  idle();
  EXPECT_EQ(iStops, 0);
}

TEST_F(InterruptsTest, IdleSkipsToTheNextEvent) {
  program_timer(16572);
  const Picoseconds before = machine().now();
  idle();
  EXPECT_GT(machine().now(), before);
  // 16572 clocks last about 13.89 ms, so idle may not run past the first timer tick by more than
  // the small remainder.
  EXPECT_LE(machine().now(), before + 14 * pc::kPicosecondsPerMillisecond);
}

// ---------------------------------------------------------------------------
// Timers of several devices due at one picosecond: a keyboard byte and an interval-timer
// tick at the very start of a frame, where a front end presses a key.

std::vector<Picoseconds> lpTick_Times;
std::vector<BYTE> lpTick_Status;  // port 64h as each tick's handler reads it

void TIMING_TIMER() {
  lpTick_Times.push_back(pc::Machine::current().now());
  lpTick_Status.push_back(inportb(0x64));
  outportb(0x20, 0x20);
}

// Presses A as line 0 of one frame is about to be scanned, as a key script does.
class PressAtFrameStart : public pc::FrontEnd {
 public:
  explicit PressAtFrameStart(std::uint64_t frame) : frame_(frame) {}
  void frame_started(pc::Machine& machine, std::uint64_t frame) override {
    if (frame != frame_) return;
    pressed_at = machine.now();
    machine.keyboard().key_down(pc::make_key(0x1E), machine.now());
  }
  Picoseconds pressed_at = 0;

 private:
  std::uint64_t frame_;
};

// The keyboard's 16-byte buffer is full and its next byte is due at the picosecond the
// frame starts, as is a tick. The devices' timers of one picosecond run in a fixed order,
// the frame's start before the keyboard's byte: the key pressed there finds the buffer
// full, and the program reads the overrun code in its place. (The tick's place in the order
// changes nothing: it only raises IRQ 0, which the controller delivers after every timer
// of the picosecond has run, and its handler sees the byte that arrived.)
TEST_F(InterruptsTest, AtOnePicosecondTheFrameStartsBeforeTheKeyboardSendsItsByte) {
  lpTick_Times.clear();
  lpTick_Status.clear();
  machine().set_vector(0x08, far_address(TIMING_TIMER));
  // The test reads port 60h itself, at the times it chooses: IRQ 1 is masked.
  outportb(0x21, static_cast<BYTE>(inportb(0x21) | 0x02));
  pc::Keyboard& keyboard = machine().keyboard();
  // Seventeen bytes: one in the output buffer, then sixteen behind it.
  keyboard.key_down(pc::make_key(0x18), machine().now());
  machine().run_until(machine().now() + 10 * pc::kPicosecondsPerMicrosecond);
  std::vector<BYTE> sent = {0x18};
  for (BYTE key : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}) {
    keyboard.key_down(pc::make_key(key), machine().now());
    keyboard.key_up(pc::make_key(key), machine().now());
    sent.insert(sent.end(), {key, static_cast<BYTE>(key | 0x80)});
  }
  ASSERT_EQ(keyboard.bytes_waiting(), 16u);

  const std::uint64_t frame = next_frame() + 2;
  const Picoseconds start = pc::Vga::frame_start(frame);
  PressAtFrameStart front_end(frame);
  machine().attach_front_end(&front_end);
  // The byte read at `start` less the byte gap makes the next one due at `start`.
  const Picoseconds access = pc::Machine::kPortAccessPs;
  machine().run_until(start - pc::Keyboard::kDefaultByteGapPs - access);
  std::vector<BYTE> read = {inportb(0x60)};
  // A one-shot count (mode 0, low byte only) of 100 input clocks ends at `start`.
  constexpr std::uint64_t kCount = 100;
  const Picoseconds count_time =
      static_cast<Picoseconds>((kCount * pc::kPicosecondsPerSecond + 1193181) / 1193182);
  machine().run_until(start - count_time - 2 * access);
  outportb(0x43, 0x10);
  outportb(0x40, static_cast<BYTE>(kCount));
  machine().run_until(start + 10 * pc::kPicosecondsPerMicrosecond);
  machine().attach_front_end(nullptr);

  ASSERT_EQ(front_end.pressed_at, start);
  ASSERT_FALSE(lpTick_Times.empty());
  EXPECT_EQ(lpTick_Times.back(), start) << "the tick is due at the frame's start";
  EXPECT_EQ(lpTick_Status.back() & 0x01, 0x01) << "the tick's handler sees the byte that arrived";
  for (int i = 0; i < 17; ++i) {
    read.push_back(inportb(0x60));
    machine().run_until(machine().now() + 2 * pc::kPicosecondsPerMillisecond);
  }
  std::vector<BYTE> expected = sent;
  expected.push_back(pc::Keyboard::kOverrunCode);  // not A's make code, 1Eh
  EXPECT_EQ(read, expected);
}

}  // namespace
