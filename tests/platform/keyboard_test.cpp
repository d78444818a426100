// The keyboard and its controller: scan code set 1 sequences, one byte at a
// time on port 60h with IRQ 1, the byte gap, the keyboard's own typematic and
// its 16-byte buffer, the answers to commands on ports 60h and 64h, and the
// read-only bits of port 61h.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::PcKey;
using pc::Picoseconds;

std::vector<BYTE> lpReceived;
std::vector<Picoseconds> lpArrival;

void RECORDING_HANDLER() {
  lpReceived.push_back(inportb(0x60));
  lpArrival.push_back(pc::Machine::current().now());
  outportb(0x20, 0x20);
}

class KeyboardDeviceTest : public test_support::MachineTest {
 protected:
  KeyboardDeviceTest() {
    lpReceived.clear();
    lpArrival.clear();
    machine().set_vector(0x09, far_address(RECORDING_HANDLER));
  }
  void run_ms(int ms) {
    machine().run_until(machine().now() + ms * pc::kPicosecondsPerMillisecond);
  }
  pc::Keyboard& keyboard() { return machine().keyboard(); }
  void tap(BYTE make_code) {
    keyboard().key_down(pc::make_key(make_code), machine().now());
    keyboard().key_up(pc::make_key(make_code), machine().now());
  }
};

constexpr Picoseconds kMillisecond = pc::kPicosecondsPerMillisecond;

struct SequenceCase {
  const char* name;
  PcKey key;
  std::vector<BYTE> down;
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
  EXPECT_EQ(keyboard().bytes_waiting(), 1u);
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
  keyboard().key_down(pc::make_key(0x30), start + pc::kPicosecondsPerMillisecond);
  machine().run_until(start + 700 * pc::kPicosecondsPerMillisecond);
  std::size_t a = 0, b = 0;
  for (BYTE byte : lpReceived) {
    a += byte == 0x1E;
    b += byte == 0x30;
  }
  EXPECT_EQ(a, 1u);
  EXPECT_GT(b, 1u);
  keyboard().release_all(machine().now());
  run_ms(20);
  lpReceived.clear();
  keyboard().key_down(PcKey::kPause, machine().now());
  run_ms(1500);
  EXPECT_EQ(lpReceived.size(), 6u);
}

// A host repeating a held key sends "down" again and again; the keyboard
// keeps the delay it started when the key went down.
TEST_F(KeyboardDeviceTest, HostRepeatDoesNotRestartTheTypematicDelay) {
  const Picoseconds pressed = machine().now();
  keyboard().key_down(pc::make_key(0x1E), pressed);
  for (Picoseconds t = pressed + 250 * kMillisecond; t < pressed + 1000 * kMillisecond;
       t += 33 * kMillisecond) {
    machine().run_until(t);
    keyboard().key_down(pc::make_key(0x1E), t);
  }
  machine().run_until(pressed + 1000 * kMillisecond);
  // The make at once, then repeats at 500 ms + k / 10.9 s before 1 s: k = 0 to 5.
  ASSERT_EQ(lpReceived, std::vector<BYTE>(1 + 6, 0x1E));
  EXPECT_NEAR((lpArrival[1] - pressed) / 1e9, 500.0, 1.5);
}

TEST_F(KeyboardDeviceTest, BufferHoldsSixteenBytesThenTheOverrunCode) {
  struct Case {
    const char* name;
    BYTE hold_command;     // to port 64h, or 0: IRQ 1 masked instead
    BYTE release_command;  // to port 64h
    std::size_t on_port;   // bytes held by the controller beside the keyboard's 16
  };
  for (const Case& c :
       {Case{"interface disabled", 0xAD, 0xAE, 0}, Case{"IRQ 1 masked", 0x00, 0x00, 1}}) {
    SCOPED_TRACE(c.name);
    lpReceived.clear();
    if (c.hold_command != 0) {
      outportb(0x64, c.hold_command);
    } else {
      outportb(0x21, 0x02);
    }
    std::vector<BYTE> sent;
    for (BYTE make = 0x10; make < 0x1A; ++make) {  // ten keys: twenty bytes
      tap(make);
      run_ms(5);
      sent.push_back(make);
      sent.push_back(static_cast<BYTE>(make | 0x80));
    }
    run_ms(50);
    EXPECT_TRUE(lpReceived.empty());
    EXPECT_EQ(keyboard().bytes_waiting(), 17u) << "16 bytes and the overrun code";
    if (c.hold_command != 0) {
      outportb(0x64, c.release_command);
    } else {
      outportb(0x21, 0x00);
    }
    run_ms(50);
    std::vector<BYTE> expected(sent.begin(), sent.begin() + 16 + c.on_port);
    expected.push_back(0xFF);
    EXPECT_EQ(lpReceived, expected);
    // With room again, keys come through as before.
    lpReceived.clear();
    tap(0x1E);
    run_ms(20);
    EXPECT_EQ(lpReceived, (std::vector<BYTE>{0x1E, 0x9E}));
  }
}

struct PortWrite {
  WORD port;
  BYTE value;
};

struct CommandCase {
  const char* name;
  std::vector<PortWrite> writes;
  std::vector<BYTE> answers;  // as the program reads them on port 60h, with IRQ 1
};

TEST_F(KeyboardDeviceTest, CommandsGetTheirAnswers) {
  const std::vector<CommandCase> cases = {
      {"keyboard: echo", {{0x60, 0xEE}}, {0xEE}},
      {"keyboard: LEDs and their byte", {{0x60, 0xED}, {0x60, 0x07}}, {0xFA, 0xFA}},
      {"keyboard: identify", {{0x60, 0xF2}}, {0xFA, 0xAB, 0x41}},
      {"keyboard: typematic and its byte", {{0x60, 0xF3}, {0x60, 0x2B}}, {0xFA, 0xFA}},
      {"keyboard: enable", {{0x60, 0xF4}}, {0xFA}},
      {"keyboard: disable", {{0x60, 0xF5}}, {0xFA}},
      {"keyboard: defaults", {{0x60, 0xF6}}, {0xFA}},
      {"keyboard: reset", {{0x60, 0xFF}}, {0xFA, 0xAA}},
      {"keyboard: a byte it does not know", {{0x60, 0x05}}, {0xFE}},
      {"controller: self-test", {{0x64, 0xAA}}, {0x55}},
      {"controller: interface test", {{0x64, 0xAB}}, {0x00}},
      {"controller: read the command byte", {{0x64, 0x20}}, {0x45}},
      {"controller: write, then read the command byte",
       {{0x64, 0x60}, {0x60, 0x47}, {0x64, 0x20}},
       {0x47}},
      {"controller: bit 7 of the command byte reads 0 whatever was written",
       {{0x64, 0x60}, {0x60, 0xC5}, {0x64, 0x20}},
       {0x45}},
      {"controller: read the output port", {{0x64, 0xD0}}, {0xDD}},
      {"controller: write, then read the output port",
       {{0x64, 0xD1}, {0x60, 0xDF}, {0x64, 0xD0}},
       {0xDF}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    lpReceived.clear();
    for (const PortWrite& w : c.writes) outportb(w.port, w.value);
    run_ms(500);
    EXPECT_EQ(lpReceived, c.answers);
  }
}

TEST_F(KeyboardDeviceTest, KeyboardAnswersComeAByteGapAfterTheCommandAndResendRepeatsTheLast) {
  outportb(0x60, 0xEE);
  const Picoseconds written = machine().now();
  run_ms(5);
  ASSERT_EQ(lpArrival.size(), 1u);
  EXPECT_GE(lpArrival[0] - written, pc::Keyboard::kDefaultByteGapPs);
  EXPECT_LT(lpArrival[0] - written,
            pc::Keyboard::kDefaultByteGapPs + 10 * pc::kPicosecondsPerMicrosecond);
  outportb(0x60, 0xFE);
  run_ms(5);
  EXPECT_EQ(lpReceived, (std::vector<BYTE>{0xEE, 0xEE}));
}

TEST_F(KeyboardDeviceTest, AnAnswerGoesAheadOfTheKeyBytesWaiting) {
  outportb(0x21, 0x02);  // nothing reads port 60h for now
  tap(0x1E);
  tap(0x30);
  run_ms(10);
  outportb(0x60, 0xEE);
  run_ms(10);
  outportb(0x21, 0x00);
  run_ms(10);
  EXPECT_EQ(lpReceived, (std::vector<BYTE>{0x1E, 0xEE, 0x9E, 0x30, 0xB0}));
}

TEST_F(KeyboardDeviceTest, LedsCommandSetsTheLeds) {
  outportb(0x60, 0xED);
  run_ms(5);
  outportb(0x60, 0x05);
  run_ms(5);
  EXPECT_EQ(keyboard().leds(), 0x05);
  // A command in place of the LED byte is taken as a command.
  outportb(0x60, 0xED);
  outportb(0x60, 0xEE);
  run_ms(5);
  EXPECT_EQ(lpReceived, (std::vector<BYTE>{0xFA, 0xFA, 0xFA, 0xEE}));
  EXPECT_EQ(keyboard().leds(), 0x05);
}

TEST_F(KeyboardDeviceTest, ScanningDisabledSeesNoKeysUntilEnabled) {
  outportb(0x60, 0xF5);
  run_ms(5);
  lpReceived.clear();
  tap(0x1E);
  run_ms(20);
  EXPECT_TRUE(lpReceived.empty());
  outportb(0x60, 0xF4);
  run_ms(5);
  tap(0x1E);
  run_ms(20);
  EXPECT_EQ(lpReceived, (std::vector<BYTE>{0xFA, 0x1E, 0x9E}));
}

TEST_F(KeyboardDeviceTest, ResetKeepsTheKeyboardSilentUntilItsSelfTestHasPassed) {
  outportb(0x60, 0xFF);
  const Picoseconds written = machine().now();
  run_ms(100);
  tap(0x1E);  // during the self-test
  run_ms(400);
  ASSERT_EQ(lpReceived, (std::vector<BYTE>{0xFA, 0xAA}));
  EXPECT_GE(lpArrival[1] - written, pc::Keyboard::kSelfTestPs);
}

TEST_F(KeyboardDeviceTest, CommandByteBitZeroTurnsIrq1Off) {
  outportb(0x64, 0x60);
  outportb(0x60, 0x44);  // no keyboard interrupt
  tap(0x1E);
  run_ms(20);
  EXPECT_TRUE(lpReceived.empty());
  // The program polls the status port instead.
  EXPECT_EQ(inportb(0x64) & 0x01, 0x01);
  EXPECT_EQ(inportb(0x60), 0x1E);
  EXPECT_EQ(inportb(0x64) & 0x01, 0x00);
  run_ms(5);
  EXPECT_EQ(inportb(0x60), 0x9E);
  outportb(0x64, 0x20);
  EXPECT_EQ(inportb(0x64) & 0x01, 0x01);
  EXPECT_EQ(inportb(0x60), 0x44);
  EXPECT_TRUE(lpReceived.empty());
}

TEST_F(KeyboardDeviceTest, StatusBit3TellsWhetherTheLastWriteWasACommand) {
  outportb(0x21, 0x02);  // the answers stay on the port
  EXPECT_EQ(inportb(0x64) & 0x08, 0x00);
  outportb(0x64, 0xAE);
  EXPECT_EQ(inportb(0x64) & 0x08, 0x08);
  outportb(0x60, 0xF4);
  EXPECT_EQ(inportb(0x64) & 0x08, 0x00);
}

struct TypematicCase {
  const char* name;
  std::vector<BYTE> commands;  // to port 60h, before the key goes down
  double delay_ms;
  double repeats_per_second;
};

// F3h sets the delay and rate from its byte; F6h, F5h and the reset put back
// 500 ms and 10.9 a second. Each case after the first starts from F3h 00h, so
// that only a command that restores the defaults gives them.
TEST_F(KeyboardDeviceTest, TypematicCommandsSetTheDelayAndRateAndTheDefaultsRestoreThem) {
  const std::vector<TypematicCase> cases = {
      {"F3h 00h: 250 ms, 30.0 a second", {0xF3, 0x00}, 250.0, 30.0},
      {"F3h 65h: 1 s, 18.5 a second", {0xF3, 0x65}, 1000.0, 18.5},
      {"F6h after F3h 00h: the defaults", {0xF3, 0x00, 0xF6}, 500.0, 10.9},
      {"F5h and F4h after F3h 00h: the defaults", {0xF3, 0x00, 0xF5, 0xF4}, 500.0, 10.9},
      {"reset after F3h 00h: the defaults", {0xF3, 0x00, 0xFF}, 500.0, 10.9},
  };
  constexpr double kHeldMs = 1500.0;
  for (const TypematicCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (BYTE command : c.commands) outportb(0x60, command);
    run_ms(400);  // the answers, and the reset's self-test
    lpReceived.clear();
    lpArrival.clear();
    const Picoseconds pressed = machine().now();
    keyboard().key_down(pc::make_key(0x1E), pressed);
    machine().run_until(pressed + static_cast<Picoseconds>(kHeldMs) * kMillisecond);
    keyboard().key_up(pc::make_key(0x1E), machine().now());
    run_ms(20);
    // The make at once, repeats at delay + k / rate while held, the break.
    const auto repeats =
        static_cast<std::size_t>(std::ceil((kHeldMs - c.delay_ms) * c.repeats_per_second / 1000.0));
    ASSERT_EQ(lpReceived.size(), 1u + repeats + 1u);
    EXPECT_EQ(lpReceived.back(), 0x9E);
    EXPECT_NEAR((lpArrival[1] - pressed) / 1e9, c.delay_ms, 1.5);
    EXPECT_NEAR((lpArrival[2] - lpArrival[1]) / 1e9, 1000.0 / c.repeats_per_second, 1.5);
  }
}

// Port 61h bit 4 toggles at every refresh request, 18 timer input clocks apart.
bool refresh_bit(Picoseconds t) {
  __extension__ using Wide = unsigned __int128;
  return (static_cast<Wide>(t) * 1193182 / (18 * static_cast<Wide>(pc::kPicosecondsPerSecond))) & 1;
}

TEST_F(KeyboardDeviceTest, Port61hBit4TogglesWithEachMemoryRefresh) {
  int toggles = 0;
  bool previous = (inportb(0x61) & 0x10) != 0;
  const Picoseconds start = machine().now();
  while (machine().now() < start + kMillisecond) {
    const bool bit = (inportb(0x61) & 0x10) != 0;
    ASSERT_EQ(bit, refresh_bit(machine().now())) << "at " << machine().now() << " ps";
    toggles += bit != previous;
    previous = bit;
  }
  // 1 ms / 15.085 us: 66 refresh requests.
  EXPECT_NEAR(toggles, 66, 1);
}

TEST_F(KeyboardDeviceTest, Port61hBits4And5AreReadOnly) {
  for (BYTE written : {BYTE{0x00}, BYTE{0xFF}, BYTE{0x03}, BYTE{0xC0}}) {
    SCOPED_TRACE(int{written});
    outportb(0x61, written);
    const BYTE read = inportb(0x61);
    EXPECT_EQ(read & 0xCF, written & 0xCF) << "the other bits read back as written";
    EXPECT_EQ((read & 0x10) != 0, refresh_bit(machine().now()));
    EXPECT_EQ(read & 0x20, 0x20) << "timer 2's output";
  }
}

}  // namespace
