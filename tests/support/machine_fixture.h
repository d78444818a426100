// A fresh PC for one test: its own DOS current directory (a new temporary
// folder, removed afterwards) and the machine made current for the library,
// and the ways a test runs it to a line of the display.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace test_support {

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : machine_(dir_) { machine_.make_current(); }

  const std::filesystem::path& dir() const { return dir_; }
  pc::Machine& machine() { return machine_; }
  pc::Vga& vga() { return machine_.vga(); }

  // Runs idle until line `line` of frame `frame` has started.
  void run_to_line(std::uint64_t frame, int line) {
    machine_.run_until(pc::Vga::line_start(frame * pc::Vga::kLinesPerFrame + line));
  }
  // The first frame whose line 0 is still to come.
  std::uint64_t next_frame() const {
    std::uint64_t frame = machine_.now() / pc::Vga::frame_start(1);
    while (pc::Vga::frame_start(frame) <= machine_.now()) ++frame;
    return frame;
  }

 private:
  TempFolder dir_;
  pc::Machine machine_;
};

}  // namespace test_support
