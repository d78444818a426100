// The machine's port table and bus: a 16-bit access reaches port and port + 1
// of whichever device answers them, within one bus access; nothing answers
// above the decoded ports.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::Machine;

class PortsTest : public test_support::MachineTest {};

struct WordWriteCase {
  const char* name;
  WORD port;
  WORD value;
  // What the byte at port + 1 changed, read back as a program or a test sees it.
  std::function<int(Machine&)> high_byte_effect;
  int expected;
};

TEST_F(PortsTest, AWordWriteReachesPortAndPortPlusOneOfEveryDevice) {
  const std::vector<WordWriteCase> cases = {
      {"interrupt controller: command, then mask", 0x20, 0xFB20,
       [](Machine&) { return inportb(0x21); }, 0xFB},
      {"timer: channel 2, then the control port", 0x42, 0x3400,
       [](Machine& m) { return m.timer().running() ? 1 : 0; }, 0},
      {"keyboard: data, then port B", 0x60, 0x3100,
       [](Machine& m) { return m.keyboard().read_port_b(); }, 0x31},
      {"sequencer: index, then data", 0x3C4, 0x0502,
       [](Machine& m) { return m.vga().sequencer(2); }, 0x05},
      {"graphics controller: index, then data", 0x3CE, 0xAA08,
       [](Machine& m) { return m.vga().graphics(8); }, 0xAA},
      {"CRT controller: index, then data", 0x3D4, 0x2813,
       [](Machine& m) { return m.vga().crtc(0x13); }, 0x28},
      // A pair the device takes as its two bytes, where the order tells: the
      // index restarts the DAC's three steps, so red comes from the high byte
      // only if it went second.
      {"DAC: write index, then data", 0x3C8, 0x3310,
       [](Machine& m) {
         outportb(0x3C9, 0x11);
         outportb(0x3C9, 0x22);
         return m.vga().dac(0x10, 0);
       },
       0x33},
  };
  for (const WordWriteCase& c : cases) {
    outport(c.port, c.value);
    EXPECT_EQ(c.high_byte_effect(machine()), c.expected) << c.name;
  }
}

TEST_F(PortsTest, AWordReadGivesPortInTheLowByteAndPortPlusOneInTheHigh) {
  outport(0x3C4, 0x0302);
  EXPECT_EQ(inport(0x3C4), 0x0302);  // the sequencer's index, then map mask 03h
  outportb(0x21, 0x5A);
  EXPECT_EQ(inport(0x20) >> 8, 0x5A);
}

TEST_F(PortsTest, AWordAccessIsOneBusAccess) {
  pc::Picoseconds before = machine().now();
  outport(0x3C4, 0x0F02);
  EXPECT_EQ(machine().now() - before, Machine::kPortAccessPs);
  before = machine().now();
  inport(0x3C4);
  EXPECT_EQ(machine().now() - before, Machine::kPortAccessPs);
}

TEST_F(PortsTest, AWordAccessIsLoggedAsItsTwoBytes) {
  // Within a line, where no timer comes due during the accesses: each could
  // take the short way if the log were not set.
  run_to_line(next_frame(), 100);
  inportb(0x3DA);
  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  outport(0x3CE, 0xFF08);
  inport(0x3C4);
  machine().set_port_log(nullptr);
  const std::vector<pc::PortAccess> expected = {
      {0x3CE, 0x08, true}, {0x3CF, 0xFF, true}, {0x3C4, 0x00, false}, {0x3C5, 0x03, false}};
  EXPECT_EQ(log, expected);
}

TEST_F(PortsTest, NothingAnswersAboveTheDecodedPorts) {
  outportb(0x3C4, 0x02);
  outportb(0x83C4, 0x04);  // would be the sequencer's index if the bus folded it
  EXPECT_EQ(inportb(0x3C4), 0x02);
  EXPECT_EQ(inportb(0x83C5), 0xFF);
  EXPECT_EQ(inportb(0x0400), 0xFF);
}

TEST_F(PortsTest, APortNoDeviceAnswersReadsFFAndTakesTheTimeOfAnAccess) {
  const pc::Picoseconds before = machine().now();
  EXPECT_EQ(inportb(0x0378), 0xFF);  // no printer port on this PC
  outportb(0x0378, 0x12);
  EXPECT_EQ(inportb(0x0378), 0xFF);
  EXPECT_EQ(machine().now() - before, 3 * Machine::kPortAccessPs);
}

}  // namespace
