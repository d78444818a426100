/*
 * Makes a test's temporary folder and removes it with its contents afterwards.
 */
#include "tests/support/machine_fixture.h"

#include <stdlib.h>

#include <system_error>

namespace test_support {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morlevan-test-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

MachineTest::~MachineTest() {
  // Keeps a failed removal from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace test_support
