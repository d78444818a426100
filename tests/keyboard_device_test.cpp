// The keyboard and its controller: scan code set 1 sequences, one byte at a
// time on port 60h with IRQ 1, the byte gap, and the keyboard's own typematic.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::PcKey;
using pc::Picoseconds;

// Presses keys on the emulated keyboard and checks the bytes an interrupt handler reads from port
// 60h, and when. A test queues key events with a time, then advances the machine's virtual clock;
// the handler runs during that advance and appends to these two vectors. They are globals because
// the handler is a plain function without arguments. The fixture empties both before each test,
// but some tests clear lpReceived alone midway, after which the indexes of the two no longer
// match.
std::vector<BYTE> lpReceived;
std::vector<Picoseconds> lpArrival;

void RECORDING_HANDLER() {
  lpReceived.push_back(inportb(0x60));
  lpArrival.push_back(pc::Machine::current().now());
  // End of interrupt to the controller; without it IRQ 1 stays in service and the next byte raises
  // no interrupt.
  outportb(0x20, 0x20);
}

class KeyboardDeviceTest : public test_support::MachineTest {
 protected:
  KeyboardDeviceTest() {
    lpReceived.clear();
    lpArrival.clear();
    // Vector 9 is where IRQ 1 arrives.
    machine().set_vector(0x09, far_address(RECORDING_HANDLER));
  }
  void run_ms(int ms) {
    machine().run_until(machine().now() + ms * pc::kPicosecondsPerMillisecond);
  }
  pc::Keyboard& keyboard() { return machine().keyboard(); }
};

struct SequenceCase {
  const char* name;
  PcKey key;
  std::vector<BYTE> down;
  // Empty for Pause, which sends its whole sequence on the press and nothing on release.
  std::vector<BYTE> up;
};

TEST_F(KeyboardDeviceTest, KeysSendTheirSetOneSequences) {
  const std::vector<SequenceCase> cases = {
      {"Escape", PcKey::kEscape, {0x01}, {0x81}},
      {"keypad 8", PcKey::kKeypad8, {0x48}, {0xC8}},
      {"grey Up", PcKey::kUp, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"right Ctrl", PcKey::kRightCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"Print Screen", PcKey::kPrintScreen, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", PcKey::kPause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const SequenceCase& c : cases) {
    lpReceived.clear();
    keyboard().key_down(c.key, machine().now());
    // 20 ms covers the longest sequence, six bytes about 1 ms apart, yet ends well before the 500
    // ms at which a held key starts to repeat.
    run_ms(20);
    EXPECT_EQ(lpReceived, c.down) << c.name << " down";
    lpReceived.clear();
    keyboard().key_up(c.key, machine().now());
    run_ms(20);
    EXPECT_EQ(lpReceived, c.up) << c.name << " up";
  }
}

TEST_F(KeyboardDeviceTest, PauseWithCtrlHeldIsBreak) {
  keyboard().key_down(PcKey::kLeftCtrl, machine().now());
  keyboard().key_down(PcKey::kPause, machine().now());
  run_ms(20);
  // After Ctrl's 1D, the make E0 46 and break E0 C6 both come from the press, with no key_up.
  const std::vector<BYTE> expected = {0x1D, 0xE0, 0x46, 0xE0, 0xC6};
  EXPECT_EQ(lpReceived, expected);
}

TEST_F(KeyboardDeviceTest, NextByteArrivesAMillisecondAfterThePreviousWasRead) {
  keyboard().key_down(PcKey::kPrintScreen, machine().now());
  run_ms(20);
  ASSERT_EQ(lpArrival.size(), 4u);
  for (int i = 1; i < 4; ++i) {
    Picoseconds gap = lpArrival[i] - lpArrival[i - 1];
    EXPECT_GE(gap, pc::kPicosecondsPerMillisecond);
    // The 10 microseconds allow for the handler's own delay in reading the byte.
    EXPECT_LT(gap, pc::kPicosecondsPerMillisecond + 10 * pc::kPicosecondsPerMicrosecond);
  }
}

TEST_F(KeyboardDeviceTest, UnreadByteWaitsOnThePortAndRaisesNoFurtherInterrupt) {
  outportb(0x21, 0x02);  // keyboard line masked: nothing reads port 60h
  keyboard().key_down(PcKey::kEnter, machine().now());
  keyboard().key_up(PcKey::kEnter, machine().now());
  run_ms(50);
  EXPECT_TRUE(lpReceived.empty());
  EXPECT_EQ(inportb(0x64) & 1, 1) << "output buffer full";
  // Enter's make, 1C, occupies the port, so only its break, 9C, is still queued.
  EXPECT_EQ(keyboard().bytes_waiting(), 1u);
  // Unmasking delivers the pending interrupt; reading 1C then lets 9C follow.
  outportb(0x21, 0x00);
  run_ms(5);
  const std::vector<BYTE> expected = {0x1C, 0x9C};
  EXPECT_EQ(lpReceived, expected);
}

TEST_F(KeyboardDeviceTest, HeldKeyRepeatsAfterHalfASecondAtAboutElevenASecond) {
  const Picoseconds pressed = machine().now();
  keyboard().key_down(pc::make_key(0x1E), pressed);  // A
  keyboard().key_down(pc::make_key(0x1E), pressed);  // host repeat: ignored
  machine().run_until(pressed + 2 * pc::kPicosecondsPerSecond);
  keyboard().key_up(pc::make_key(0x1E), machine().now());
  run_ms(20);
  // One make at once, repeats from 500 ms at 10.9 a second: 1 + floor(1.5 * 10.9) + 1.
  ASSERT_GE(lpReceived.size(), 3u);
  EXPECT_EQ(lpReceived.back(), 0x9E);
  // All but the final break, 9E, are makes.
  std::size_t makes = lpReceived.size() - 1;
  EXPECT_EQ(makes, 1u + 17u);
  double first_repeat_ms = (lpArrival[1] - pressed) / 1e9;
  EXPECT_NEAR(first_repeat_ms, 500.0, 1.5);
  double period_ms = (lpArrival[2] - lpArrival[1]) / 1e9;
  EXPECT_NEAR(period_ms, 1000.0 / 10.9, 1.5);
}

TEST_F(KeyboardDeviceTest, OnlyTheLastKeyPressedRepeatsAndPauseNever) {
  const Picoseconds start = machine().now();
  keyboard().key_down(pc::make_key(0x1E), start);
  // B goes down 1 ms later, long before A's 500 ms are over, and takes the repeat from it. By 700
  // ms B has repeated near 501, 593 and 684 ms, while A stays at its single make.
  keyboard().key_down(pc::make_key(0x30), start + pc::kPicosecondsPerMillisecond);
  machine().run_until(start + 700 * pc::kPicosecondsPerMillisecond);
  std::size_t a = 0, b = 0;
  for (BYTE byte : lpReceived) {
    a += byte == 0x1E;
    b += byte == 0x30;
  }
  EXPECT_EQ(a, 1u);
  EXPECT_GT(b, 1u);
  // Ends B's repeat and lets the release bytes drain, so that the count below holds Pause's bytes
  // alone.
  keyboard().release_all(machine().now());
  run_ms(20);
  lpReceived.clear();
  keyboard().key_down(PcKey::kPause, machine().now());
  // Three times the repeat delay: a repeating Pause would send more than its six bytes.
  run_ms(1500);
  EXPECT_EQ(lpReceived.size(), 6u);
}

}  // namespace
