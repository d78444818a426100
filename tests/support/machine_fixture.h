// A fresh PC for one test: its own DOS current directory (a new temporary
// folder, removed afterwards) and the machine made current for the library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine.h"

namespace test_support {

std::filesystem::path make_temp_dir();

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : dir_(make_temp_dir()), machine_(dir_) { machine_.make_current(); }
  ~MachineTest() override;

  const std::filesystem::path& dir() const { return dir_; }
  pc::Machine& machine() { return machine_; }
  pc::Vga& vga() { return machine_.vga(); }

 private:
  std::filesystem::path dir_;
  pc::Machine machine_;
};

}  // namespace test_support
