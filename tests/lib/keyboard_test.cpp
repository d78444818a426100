// The keyboard service driven through the machine's keyboard controller and
// IRQ 1: byte sequences as keyboards send them, physical keys with the
// keyboard's own repeat, both rings at their limits and a flood of bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "lib/STD.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::PcKey;
using pc::Picoseconds;

constexpr Picoseconds kMicrosecond = pc::kPicosecondsPerMicrosecond;
constexpr Picoseconds kMillisecond = pc::kPicosecondsPerMillisecond;

using Event = std::pair<int, int>;  // key code, status
using Events = std::vector<Event>;

// Runs an action when a given frame starts, so that keys can be pressed while
// the program sits in a blocking call.
class ScriptedFrontEnd : public pc::FrontEnd {
 public:
  void at_frame(std::uint64_t frame, std::function<void(pc::Machine&)> action) {
    actions_[frame] = std::move(action);
  }
  void frame_started(pc::Machine& machine, std::uint64_t frame) override {
    auto found = actions_.find(frame);
    if (found != actions_.end()) found->second(machine);
  }

 private:
  std::map<std::uint64_t, std::function<void(pc::Machine&)>> actions_;
};

class KeyboardTest : public test_support::MachineTest {
 protected:
  // Every case starts from the state of a fresh program, also when a run of
  // the test program takes several cases in one process.
  void SetUp() override {
    wScanCode_Buffer_Size = 0;
    wScanCode_Buffer_Head = 0;
    wScanCode_Buffer_Tail = 0;
    blScanCode_Overflow = 0;
    wNumber_Of_Processes = 0;
    OLD_INT_08H = 0;
    OLD_INT_09H = 0;
    clear_buffer();
    enable_keyboard_handler();
    blEscape_Pressed = 0;
  }
  void TearDown() override {
    machine().attach_front_end(nullptr);
    disable_keyboard_handler();
  }

  // Lets the keyboard deliver everything it has queued (one byte per IRQ 1,
  // the next a byte gap after the previous was read), then a little more.
  void settle() {
    while (machine().keyboard().bytes_waiting() != 0 ||
           (machine().keyboard().read_status() & 1) != 0) {
      machine().run_until(machine().now() + 100 * kMicrosecond);
      if (machine().pic().mask() & 0x02) break;  // locked: nothing can arrive
    }
    machine().run_until(machine().now() + 2 * kMillisecond);
  }
  void send(const std::vector<BYTE>& bytes) {
    machine().keyboard().send_bytes(bytes.data(), bytes.size(), machine().now());
    settle();
  }
  void down(PcKey key) {
    machine().keyboard().key_down(key, machine().now());
    settle();
  }
  void up(PcKey key) {
    machine().keyboard().key_up(key, machine().now());
    settle();
  }
  // Converts, then lists the unread events of the key ring without removing them.
  static Events queued_events() {
    convert_keys();
    Events events;
    WORD wIndex = wKeyboard_Buffer_Head;
    for (WORD w = 0; w < wKeyboard_Buffer_Size; ++w) {
      events.emplace_back(lpKeyboard_Buffer[wIndex].bKey_Code,
                          lpKeyboard_Buffer[wIndex].bKey_Status);
      wIndex = static_cast<WORD>((wIndex + 1) % 1000);
    }
    return events;
  }
  std::uint64_t current_frame() { return machine().vga().frame_number(); }
};

TEST_F(KeyboardTest, ByteSequencesBecomeKeyEvents) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    Events events;
  };
  const Case cases[] = {
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, {{100, 1}, {100, 0}}},
      {"keypad 8", {0x48, 0xC8}, {{72, 1}, {72, 0}}},
      {"grey Right", {0xE0, 0x4D, 0xE0, 0xCD}, {{103, 1}, {103, 0}}},
      {"Escape", {0x01, 0x81}, {{1, 1}, {1, 0}}},
      {"Print Screen", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {{84, 1}, {84, 0}}},
      {"Pause",
       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
       {{89, 1}, {89, 0}, {69, 1}, {89, 1}, {89, 0}, {69, 0}}},
      {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, {{29, 1}, {89, 1}, {89, 0}, {29, 0}}},
      {"byte 00h", {0x00}, {{0, 1}}},
      {"codes after E0h outside the table", {0xE0, 0x2A, 0xE0, 0x36, 0xE0, 0x10}, {}},
      {"doubled E0h", {0xE0, 0xE0, 0x50}, {{102, 1}}},
      {"doubled E1h", {0xE1, 0xE1, 0x1D, 0x30}, {{89, 1}, {89, 0}, {48, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send(c.bytes);
    EXPECT_EQ(std::size_t{wScanCode_Buffer_Size}, c.bytes.size());  // stored, not yet converted
    EXPECT_EQ(queued_events(), c.events);
    EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
    clear_buffer();
  }
}

TEST_F(KeyboardTest, PhysicalKeysThroughTheKeyboard) {
  struct Case {
    const char* name;
    std::vector<std::pair<PcKey, bool>> script;  // key, down
    Events events;
  };
  const Case cases[] = {
      {"grey Up", {{PcKey::kUp, true}, {PcKey::kUp, false}}, {{100, 1}, {100, 0}}},
      {"keypad 8", {{PcKey::kKeypad8, true}, {PcKey::kKeypad8, false}}, {{72, 1}, {72, 0}}},
      {"Print Screen",
       {{PcKey::kPrintScreen, true}, {PcKey::kPrintScreen, false}},
       {{84, 1}, {84, 0}}},
      {"Pause",
       {{PcKey::kPause, true}, {PcKey::kPause, false}},
       {{89, 1}, {89, 0}, {69, 1}, {89, 1}, {89, 0}, {69, 0}}},
      {"Ctrl+Break",
       {{PcKey::kLeftCtrl, true},
        {PcKey::kPause, true},
        {PcKey::kPause, false},
        {PcKey::kLeftCtrl, false}},
       {{29, 1}, {89, 1}, {89, 0}, {29, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [key, is_down] : c.script) is_down ? down(key) : up(key);
    EXPECT_EQ(queued_events(), c.events);
    clear_buffer();
  }
}

TEST_F(KeyboardTest, GetKeyTakesThePressAndLeavesTheRelease) {
  down(PcKey::kUp);
  up(PcKey::kUp);
  EXPECT_EQ(key_pressed(), 1);
  EXPECT_EQ(get_key(), 100);
  EXPECT_EQ(queued_events(), (Events{{100, 0}}));
  EXPECT_EQ(key_pressed(), 0);
}

TEST_F(KeyboardTest, ByteZeroIsKeyCodeZero) {
  send({0x00});
  EXPECT_EQ(get_key(), 0);
}

TEST_F(KeyboardTest, EscapeSetsTheFlagOnPressAndEveryRepeat) {
  down(PcKey::kEscape);
  EXPECT_EQ(int{blEscape_Pressed}, 1);
  EXPECT_EQ(escape_pressed(), 1);
  EXPECT_EQ(escape_pressed(), 0);
  // Held: the keyboard repeats the make code after its delay, and each repeat
  // raises the flag and queues another press.
  const Picoseconds pressed = machine().now();
  machine().run_until(pressed + pc::Keyboard::kTypematicDelayPs - 10 * kMillisecond);
  EXPECT_EQ(int{blEscape_Pressed}, 0);
  machine().run_until(pressed + pc::Keyboard::kTypematicDelayPs + 10 * kMillisecond);
  EXPECT_EQ(int{blEscape_Pressed}, 1);
  wait_for_escape();
  EXPECT_EQ(int{blEscape_Pressed}, 0);
  const Picoseconds held = 2 * pc::kPicosecondsPerSecond;
  machine().run_until(pressed + held);
  up(PcKey::kEscape);
  EXPECT_EQ(int{blEscape_Pressed}, 1);  // set by the repeats, not cleared by the release
  // Repeats at delay + k * period for every k with that time inside the hold.
  const std::uint64_t repeats =
      pc::periods_in(held - pc::Keyboard::kTypematicDelayPs, pc::Keyboard::kTypematicPeriodNumPs,
                     pc::Keyboard::kTypematicPeriodDen) +
      1;
  ASSERT_EQ(repeats, 17u);
  Events expected(1 + repeats, Event{1, 1});
  expected.emplace_back(1, 0);
  EXPECT_EQ(queued_events(), expected);
}

TEST_F(KeyboardTest, EscapeReleaseLeavesTheFlagAlone) {
  down(PcKey::kEscape);
  EXPECT_EQ(escape_pressed(), 1);
  up(PcKey::kEscape);
  EXPECT_EQ(int{blEscape_Pressed}, 0);
  EXPECT_EQ(queued_events(), (Events{{1, 1}, {1, 0}}));
}

TEST_F(KeyboardTest, WaitForEscapeWaitsForThePress) {
  ScriptedFrontEnd front_end;
  const std::uint64_t press_frame = current_frame() + 5;
  Picoseconds pressed = 0;
  front_end.at_frame(press_frame, [&](pc::Machine& m) {
    pressed = m.now();
    m.keyboard().key_down(PcKey::kEscape, m.now());
  });
  machine().attach_front_end(&front_end);
  wait_for_escape();
  EXPECT_NE(pressed, 0u);
  EXPECT_GE(machine().now(), pressed);
  EXPECT_EQ(int{blEscape_Pressed}, 0);
}

TEST_F(KeyboardTest, KeyPressedFollowsTheRingAcrossItsEnd) {
  wKeyboard_Buffer_Head = wKeyboard_Buffer_Tail = 999;
  add_key(5, 0);
  add_key(6, 1);
  EXPECT_EQ(wKeyboard_Buffer_Tail, 1);
  EXPECT_EQ(key_pressed(), 1);
  EXPECT_EQ(get_key(), 6);
  EXPECT_EQ(wKeyboard_Buffer_Head, 1);
  EXPECT_EQ(wKeyboard_Buffer_Size, 0);
}

TEST_F(KeyboardTest, WaitForEscapeKeyIgnoresEarlierAndOtherKeys) {
  // One Escape already converted, one still in the scan-code ring.
  send({0x01, 0x81});
  convert_keys();
  send({0x01, 0x81});
  ScriptedFrontEnd front_end;
  const std::uint64_t first = current_frame() + 2;
  Picoseconds escape_down = 0;
  front_end.at_frame(first, [](pc::Machine& m) { m.keyboard().key_down(PcKey::kSpace, m.now()); });
  front_end.at_frame(first + 1, [](pc::Machine& m) {
    m.keyboard().key_up(PcKey::kSpace, m.now());
    m.keyboard().key_down(PcKey::kUp, m.now());
  });
  front_end.at_frame(first + 2, [](pc::Machine& m) { m.keyboard().key_up(PcKey::kUp, m.now()); });
  front_end.at_frame(first + 4, [&](pc::Machine& m) {
    escape_down = m.now();
    m.keyboard().key_down(PcKey::kEscape, m.now());
  });
  machine().attach_front_end(&front_end);
  EXPECT_EQ(wait_for_key(1), 1);
  ASSERT_NE(escape_down, 0u);
  EXPECT_GE(machine().now(), escape_down);
  EXPECT_EQ(wKeyboard_Buffer_Size, 0);  // everything before Escape's press was consumed
}

TEST_F(KeyboardTest, WaitForAnyKeyReturnsTheFirstPressAfterTheCall) {
  send({0x1E, 0x9E});  // A, before the call
  ScriptedFrontEnd front_end;
  front_end.at_frame(current_frame() + 3,
                     [](pc::Machine& m) { m.keyboard().key_down(pc::make_key(0x30), m.now()); });
  machine().attach_front_end(&front_end);
  EXPECT_EQ(wait_for_key(0), 0x30);
}

TEST_F(KeyboardTest, ThousandAndFirstByteIsDroppedButEscapeStillCounts) {
  machine().keyboard().set_byte_gap(5 * kMicrosecond);
  std::vector<BYTE> bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<BYTE>(0x02 + i % 0x50));
  bytes.push_back(0x01);  // Escape, with no room left
  send(bytes);
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 1000);
  EXPECT_EQ(wScanCode_Buffer_Head, 0);
  EXPECT_EQ(int{wScanCode_Buffer_Tail}, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(lpScanCode_Buffer[i], bytes[i]) << i;
  EXPECT_EQ(int{blEscape_Pressed}, 1);
  // A full ring converts like any other.
  Events events = queued_events();
  ASSERT_EQ(events.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(events[i], Event(bytes[i], 1)) << i;
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
}

TEST_F(KeyboardTest, FullKeyRingDropsTheNewEvent) {
  for (int i = 0; i < 1000; ++i) add_key(static_cast<BYTE>(i % 100), 0);
  add_key(77, 1);
  EXPECT_EQ(wKeyboard_Buffer_Size, 1000);
  EXPECT_EQ(wKeyboard_Buffer_Tail, 0);
  EXPECT_EQ(lpKeyboard_Buffer[0].bKey_Code, 0);
  EXPECT_EQ(key_pressed(), 0);  // the press was dropped, the releases stay
  // Conversion into a full ring drops too, and empties the scan-code ring.
  send({0x10, 0x11});
  EXPECT_EQ(queued_events().size(), 1000u);
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
}

TEST_F(KeyboardTest, PrefixWaitsForTheRestWhileTheHandlerIsInstalled) {
  const Picoseconds start = machine().now();
  machine().keyboard().send_bytes(std::vector<BYTE>{0xE0, 0x48}.data(), 2, start);
  machine().run_until(start + 500 * kMicrosecond);
  ASSERT_EQ(int{wScanCode_Buffer_Size}, 1);  // only the prefix has come
  EXPECT_EQ(queued_events(), (Events{{100, 1}}));
  EXPECT_GE(machine().now(), start + pc::Keyboard::kDefaultByteGapPs);
}

TEST_F(KeyboardTest, PrefixLeftLastAfterTheHandlerWasRemovedIsDropped) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    Events events;
  };
  const Case cases[] = {
      {"E0h", {0x10, 0xE0}, {{16, 1}}},
      {"E0h E0h", {0x10, 0xE0, 0xE0}, {{16, 1}}},
      {"E1h", {0x10, 0xE1}, {{16, 1}}},
      {"E1h E1h", {0xE1, 0xE1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enable_keyboard_handler();
    send(c.bytes);
    disable_keyboard_handler();
    EXPECT_EQ(queued_events(), c.events);
    EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
    clear_buffer();
  }
}

TEST_F(KeyboardTest, PrefixWhoseRestWasDroppedByAFullRingIsDropped) {
  machine().keyboard().set_byte_gap(5 * kMicrosecond);
  std::vector<BYTE> bytes(999, 0x10);
  bytes.push_back(0xE0);  // the ring's last free place
  bytes.push_back(0x48);  // no room
  send(bytes);
  ASSERT_EQ(int{wScanCode_Buffer_Size}, 1000);
  EXPECT_EQ(int{blScanCode_Overflow}, 1);
  EXPECT_EQ(queued_events().size(), 999u);
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
  // Later keys convert as usual.
  clear_buffer();
  down(PcKey::kUp);
  EXPECT_EQ(int{blScanCode_Overflow}, 0);
  EXPECT_EQ(queued_events(), (Events{{100, 1}}));
}

TEST_F(KeyboardTest, LockHoldsKeysAtTheControllerUntilUnlock) {
  machine().out(0x21, 0x80);
  lock_keyboard();
  EXPECT_EQ(machine().pic().mask(), 0x82);
  send({0x1E});
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
  unlock_keyboard();
  EXPECT_EQ(machine().pic().mask(), 0x80);
  settle();
  EXPECT_EQ(queued_events(), (Events{{0x1E, 1}}));
}

TEST_F(KeyboardTest, InstallAndRemoveTheHandler) {
  EXPECT_EQ(machine().vector(9), far_address(KEYBOARD_HANDLER));
  enable_keyboard_handler();  // a second install keeps the BIOS vector saved
  disable();
  disable_keyboard_handler();
  EXPECT_TRUE(machine().interrupts_enabled());
  EXPECT_EQ(machine().vector(9), pc::Machine::kBiosKeyboardHandler);
  disable_keyboard_handler();
  EXPECT_EQ(machine().vector(9), pc::Machine::kBiosKeyboardHandler);
  // Keys now go to the BIOS, which takes and acknowledges them.
  send({0x1E, 0x9E});
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 0);
  EXPECT_EQ(machine().keyboard().read_status() & 1, 0);
}

TEST_F(KeyboardTest, HandlerAcknowledgesEachByteAndEndsTheInterrupt) {
  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  send({0x1E, 0x9E, 0x1F});
  machine().set_port_log(nullptr);
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 3);
  EXPECT_EQ(machine().keyboard().read_status() & 1, 0);
  // For each byte port B is read, written with bit 7 set, then written back as read.
  std::vector<pc::PortAccess> port_b;
  for (const pc::PortAccess& access : log) {
    if (access.port == 0x61) port_b.push_back(access);
  }
  ASSERT_EQ(port_b.size(), 9u);
  for (std::size_t i = 0; i < port_b.size(); i += 3) {
    const pc::PortAccess& read = port_b[i];
    EXPECT_FALSE(read.write);
    EXPECT_EQ(port_b[i + 1],
              (pc::PortAccess{0x61, static_cast<std::uint8_t>(read.value | 0x80), true}));
    EXPECT_EQ(port_b[i + 2], (pc::PortAccess{0x61, read.value, true}));
  }
  EXPECT_EQ(machine().keyboard().read_port_b() & 0x80, 0);
  EXPECT_EQ(machine().pic().in_service(), 0);
}

// The handler's accesses, in order: the byte from port 60h, port B read and
// written back with bit 7 pulsed high (the acknowledge), the end of interrupt.
TEST_F(KeyboardTest, HandlerPulsesBit7OfPortBThenEndsTheInterrupt) {
  using pc::PortAccess;
  outportb(0x61, 0x01);  // some other bit of port B set, which the pulse keeps
  std::vector<PortAccess> log;
  machine().set_port_log(&log);
  send({0x1E});
  machine().set_port_log(nullptr);
  ASSERT_EQ(log.size(), 5u);
  const std::uint8_t port_b = log[1].value;
  EXPECT_EQ(port_b & 0x81, 0x01);
  const std::vector<PortAccess> expected = {{0x60, 0x1E, false},
                                            {0x61, port_b, false},
                                            {0x61, static_cast<std::uint8_t>(port_b | 0x80), true},
                                            {0x61, port_b, true},
                                            {0x20, 0x20, true}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(int{wScanCode_Buffer_Size}, 1);
}

// Ten thousand bytes sent at once, far faster than any keyboard, while the
// program runs its usual frame loop: the rings stay inside their bounds and
// keys work normally afterwards.
TEST_F(KeyboardTest, FloodOfBytesLeavesTheProgramWorking) {
  init_program();
  machine().keyboard().set_byte_gap(1 * kMicrosecond);
  std::vector<BYTE> bytes(10000);
  std::uint32_t seed = 12345;
  for (BYTE& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<BYTE>(seed >> 16);
  }
  // The flood ends on plain codes, as any keyboard's last sequence does.
  for (std::size_t i = bytes.size() - 3; i < bytes.size(); ++i) bytes[i] = 0x10;
  machine().keyboard().send_bytes(bytes.data(), bytes.size(), machine().now());
  for (int frame = 0; frame < 30; ++frame) {
    wait_for_retrace(1);
    if (key_pressed()) get_key();
    ASSERT_LE(int{wScanCode_Buffer_Size}, 1000);
    ASSERT_LT(wScanCode_Buffer_Head, 1000);
    ASSERT_LT(int{wScanCode_Buffer_Tail}, 1000);
    ASSERT_LE(wKeyboard_Buffer_Size, 1000);
    ASSERT_LT(wKeyboard_Buffer_Head, 1000);
    ASSERT_LT(wKeyboard_Buffer_Tail, 1000);
  }
  EXPECT_EQ(machine().keyboard().bytes_waiting(), 0u);
  machine().keyboard().set_byte_gap(pc::Keyboard::kDefaultByteGapPs);
  clear_buffer();
  blEscape_Pressed = 0;
  ScriptedFrontEnd front_end;
  front_end.at_frame(current_frame() + 2,
                     [](pc::Machine& m) { m.keyboard().key_down(PcKey::kUp, m.now()); });
  machine().attach_front_end(&front_end);
  const std::uint64_t before = current_frame();
  EXPECT_EQ(get_key(), 100);
  EXPECT_LE(current_frame(), before + 3);
  exit_program();
}

}  // namespace
