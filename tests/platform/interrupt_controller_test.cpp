// The interrupt controller as a program sees it on ports 20h and 21h: the
// initialisation words and where they put the vectors, OCW3 reads of the
// request and in-service registers, the ends of interrupt with two lines in
// service, automatic end of interrupt, priorities, polling and the special
// mask mode.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Picoseconds;

constexpr Picoseconds kMillisecond = pc::kPicosecondsPerMillisecond;
constexpr BYTE kReadRequests = 0x0A;   // OCW3: reads of port 20h give the IRR
constexpr BYTE kReadInService = 0x0B;  // OCW3: reads of port 20h give the ISR
constexpr BYTE kPoll = 0x0C;
constexpr BYTE kNonSpecificEoi = 0x20;

// Which handler ran, in order: the vector it was installed at.
std::vector<int> g_calls;
bool g_send_eoi = false;

template <int kVector>
void RECORDING_HANDLER() {
  g_calls.push_back(kVector);
  if ((kVector & 7) == 1) inportb(0x60);  // the keyboard's byte
  if (g_send_eoi) outportb(0x20, kNonSpecificEoi);
}

class InterruptControllerTest : public test_support::MachineTest {
 protected:
  InterruptControllerTest() {
    g_calls.clear();
    g_send_eoi = false;
    // Handlers for IRQ 0 and 1 at each vector base the cases use.
    install<0x08>();
    install<0x09>();
    install<0x50>();
    install<0x51>();
    install<0x68>();
    install<0x69>();
    install<0x78>();
    install<0x79>();
  }
  template <int kVector>
  void install() {
    machine().set_vector(kVector, far_address(RECORDING_HANDLER<kVector>));
  }
  // One IRQ 0 a millisecond from now: the timer's interrupt on terminal count.
  void timer_fires_once() {
    outportb(0x43, 0x30);
    outportb(0x40, 0xA9);  // 1193 clocks
    outportb(0x40, 0x04);
  }
  void keyboard_sends_a_byte() {
    const BYTE bByte = 0x1E;
    machine().keyboard().send_bytes(&bByte, 1, machine().now());
  }
  void run_ms(int ms) { machine().run_until(machine().now() + ms * kMillisecond); }
  BYTE read_register(BYTE ocw3) {
    outportb(0x20, ocw3);
    return inportb(0x20);
  }
  // IRQ 1 and then IRQ 0 delivered and left in service.
  void two_lines_in_service() {
    keyboard_sends_a_byte();
    run_ms(1);
    timer_fires_once();
    run_ms(2);
    ASSERT_EQ(g_calls, (std::vector<int>{0x09, 0x08}));
    ASSERT_EQ(read_register(kReadInService), 0x03);
  }
};

struct EndCase {
  const char* name;
  BYTE command;
  BYTE in_service_after;
};

TEST_F(InterruptControllerTest, EndOfInterruptWithTwoLinesInService) {
  const std::vector<EndCase> cases = {
      {"non-specific: the highest priority line ends", 0x20, 0x02},
      {"specific, line 1", 0x61, 0x01},
      {"specific, line 0", 0x60, 0x02},
      {"rotate on non-specific", 0xA0, 0x02},
      {"specific, a line not in service", 0x63, 0x03},
      {"no operation", 0x40, 0x03},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    two_lines_in_service();
    outportb(0x20, c.command);
    EXPECT_EQ(read_register(kReadInService), c.in_service_after);
    // Both lines end and the priorities are as at power-on for the next case.
    outportb(0x20, 0x60);
    outportb(0x20, 0x61);
    outportb(0x20, 0xC7);
  }
}

TEST_F(InterruptControllerTest, ALineInServiceHoldsBackItselfAndLowerLinesOnly) {
  two_lines_in_service();
  outportb(0x20, 0x60);  // line 0 ends; line 1 stays in service
  timer_fires_once();
  keyboard_sends_a_byte();
  run_ms(3);
  // The timer, above the keyboard's line, comes; the keyboard's byte waits.
  EXPECT_EQ(g_calls, (std::vector<int>{0x09, 0x08, 0x08}));
  outportb(0x20, 0x60);
  outportb(0x20, 0x61);
  EXPECT_EQ(g_calls, (std::vector<int>{0x09, 0x08, 0x08, 0x09}));
}

TEST_F(InterruptControllerTest, Ocw3SelectsWhichRegisterPort20hReads) {
  outportb(0x21, 0xFF);
  timer_fires_once();
  keyboard_sends_a_byte();
  run_ms(2);
  EXPECT_EQ(inportb(0x20), 0x03) << "the request register at power-on";
  EXPECT_EQ(read_register(kReadInService), 0x00);
  EXPECT_EQ(inportb(0x20), 0x00) << "the selection stays";
  outportb(0x20, 0x08);  // OCW3 without the read register bit: no change
  EXPECT_EQ(inportb(0x20), 0x00);
  outportb(0x21, 0x00);
  EXPECT_EQ(g_calls, (std::vector<int>{0x08}));  // line 0 in service holds line 1 back
  EXPECT_EQ(inportb(0x20), 0x01);
  EXPECT_EQ(read_register(kReadRequests), 0x02);
  outportb(0x20, kNonSpecificEoi);
  EXPECT_EQ(read_register(kReadRequests), 0x00);
  EXPECT_EQ(read_register(kReadInService), 0x02);
}

struct InitCase {
  const char* name;
  std::vector<BYTE> data_words;  // ICW2 and what follows it on port 21h
  BYTE icw1;
  BYTE vector_base;
  BYTE mask_after;  // the word after the sequence, which is the mask
};

TEST_F(InterruptControllerTest, InitialisationSequenceSetsTheVectorBase) {
  const std::vector<InitCase> cases = {
      {"AT master: cascade, ICW3 and ICW4", {0x50, 0x04, 0x01}, 0x11, 0x50, 0xFC},
      {"XT: single, ICW4", {0x68, 0x09}, 0x13, 0x68, 0xFC},
      {"single, no ICW4", {0x78}, 0x12, 0x78, 0xFC},
      {"the low three bits of ICW2 are the line's", {0x57, 0x01}, 0x13, 0x50, 0xFC},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    outportb(0x21, 0xFF);
    outportb(0x20, c.icw1);
    EXPECT_EQ(inportb(0x21), 0x00) << "ICW1 clears the mask";
    for (BYTE word : c.data_words) outportb(0x21, word);
    EXPECT_EQ(inportb(0x21), 0x00) << "no initialisation word went to the mask";
    outportb(0x21, c.mask_after);
    EXPECT_EQ(inportb(0x21), c.mask_after);
    timer_fires_once();
    run_ms(2);
    // Left in service: the next case's ICW1 clears it.
    EXPECT_EQ(g_calls, (std::vector<int>{c.vector_base})) << "IRQ 0 at the base, not at 08h";
  }
}

TEST_F(InterruptControllerTest, Icw1DropsPendingRequestsAndNothingIsDeliveredUntilTheLastWord) {
  outportb(0x21, 0x01);
  timer_fires_once();
  run_ms(2);
  EXPECT_EQ(inportb(0x20), 0x01);
  outportb(0x20, 0x13);
  EXPECT_EQ(inportb(0x20), 0x00) << "a request latched before ICW1 is gone";
  timer_fires_once();
  run_ms(2);
  outportb(0x21, 0x08);
  EXPECT_TRUE(g_calls.empty()) << "ICW4 still to come";
  outportb(0x21, 0x01);
  EXPECT_EQ(g_calls, (std::vector<int>{0x08}));
}

TEST_F(InterruptControllerTest, AutomaticEndOfInterruptLeavesNothingInService) {
  outportb(0x20, 0x13);
  outportb(0x21, 0x08);
  outportb(0x21, 0x03);  // 8086 mode, automatic end of interrupt
  timer_fires_once();
  run_ms(2);
  EXPECT_EQ(g_calls, (std::vector<int>{0x08}));
  EXPECT_EQ(read_register(kReadInService), 0x00);
  keyboard_sends_a_byte();
  run_ms(1);
  EXPECT_EQ(g_calls, (std::vector<int>{0x08, 0x09})) << "no end of interrupt was needed";
}

struct AutoEoiRotationCase {
  const char* name;
  std::vector<BYTE> ocw2;  // written after the initialisation
  std::vector<int> calls;
};

// In automatic end of interrupt mode, with rotation set (OCW2 80h), each line
// delivered becomes the lowest priority: after IRQ 0 the keyboard's line goes
// ahead of the timer's. Without it, or cleared again (OCW2 00h), IRQ 0 stays
// the highest.
TEST_F(InterruptControllerTest, RotationInAutomaticEndOfInterruptModeMakesEachLineServedTheLowest) {
  const std::vector<AutoEoiRotationCase> cases = {
      {"rotation set", {0x80}, {0x08, 0x09, 0x08}},
      {"rotation set, then cleared", {0x80, 0x00}, {0x08, 0x08, 0x09}},
      {"no rotation", {}, {0x08, 0x08, 0x09}},
  };
  for (const AutoEoiRotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    outportb(0x20, 0x13);  // ICW1: priorities as at power-on, rotation off
    outportb(0x21, 0x08);
    outportb(0x21, 0x03);  // 8086 mode, automatic end of interrupt
    for (BYTE word : c.ocw2) outportb(0x20, word);
    timer_fires_once();
    run_ms(2);
    ASSERT_EQ(g_calls, (std::vector<int>{0x08}));
    outportb(0x21, 0xFF);
    timer_fires_once();
    keyboard_sends_a_byte();
    run_ms(2);
    outportb(0x21, 0x00);  // both requested: the higher priority goes first
    run_ms(1);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(InterruptControllerTest, SetPriorityMakesTheLineAfterTheLowestTheHighest) {
  g_send_eoi = true;
  for (BYTE lowest : {BYTE{7}, BYTE{0}}) {
    SCOPED_TRACE(int{lowest});
    g_calls.clear();
    outportb(0x20, static_cast<BYTE>(0xC0 | lowest));
    outportb(0x21, 0xFF);
    timer_fires_once();
    keyboard_sends_a_byte();
    run_ms(2);
    outportb(0x21, 0x00);  // both requested: the higher priority goes first
    const std::vector<int> expected =
        lowest == 7 ? std::vector<int>{0x08, 0x09} : std::vector<int>{0x09, 0x08};
    EXPECT_EQ(g_calls, expected);
  }
}

TEST_F(InterruptControllerTest, RotateOnEndOfInterruptMakesTheEndedLineTheLowest) {
  two_lines_in_service();
  outportb(0x20, 0xE0);  // rotate on specific end of interrupt, line 0
  // Line 0 is now the lowest: line 1 in service holds it back.
  timer_fires_once();
  run_ms(2);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(read_register(kReadRequests), 0x01);
  outportb(0x20, kNonSpecificEoi);  // ends line 1, the highest in service
  EXPECT_EQ(g_calls, (std::vector<int>{0x09, 0x08, 0x08}));
}

TEST_F(InterruptControllerTest, PollGivesTheHighestRequestAndTakesIt) {
  disable();
  timer_fires_once();
  keyboard_sends_a_byte();
  run_ms(2);
  EXPECT_EQ(read_register(kPoll), 0x80);
  EXPECT_EQ(read_register(kReadInService), 0x01);
  EXPECT_EQ(read_register(kPoll), 0x00) << "line 0 in service holds line 1 back";
  outportb(0x20, kNonSpecificEoi);
  EXPECT_EQ(read_register(kPoll), 0x81);
  inportb(0x60);
  outportb(0x20, kNonSpecificEoi);
  EXPECT_EQ(read_register(kPoll), 0x00);
  EXPECT_EQ(inportb(0x20), 0x00) << "a read without a poll command reads a register again";
  enable();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(InterruptControllerTest, SpecialMaskModeLetsLowerLinesPastAMaskedLineInService) {
  timer_fires_once();
  run_ms(2);
  ASSERT_EQ(g_calls, (std::vector<int>{0x08}));  // line 0 stays in service
  keyboard_sends_a_byte();
  run_ms(2);
  EXPECT_EQ(g_calls.size(), 1u);
  outportb(0x21, 0x01);
  outportb(0x20, 0x68);  // set special mask mode
  EXPECT_EQ(g_calls, (std::vector<int>{0x08, 0x09}));
  // A non-specific end of interrupt passes over the masked line 0.
  outportb(0x20, kNonSpecificEoi);
  EXPECT_EQ(read_register(kReadInService), 0x01);
  outportb(0x20, 0x48);  // reset special mask mode
  outportb(0x20, kNonSpecificEoi);
  EXPECT_EQ(read_register(kReadInService), 0x00);
}

}  // namespace
