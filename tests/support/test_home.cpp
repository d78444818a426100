// Linked into every test program: what the program under test keeps between
// runs (the window's settings, the last values) goes to a folder of the
// build, MORLEVAN_TEST_HOME, never to the home folder of whoever runs the
// tests. Set before main, so every child a test starts inherits it; a test of
// that keeping gives its child folders of its own.
#include <cstdlib>
#include <string>

namespace {

[[maybe_unused]] const bool kTestHomeSet = [] {
  const std::string home = MORLEVAN_TEST_HOME;
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  return true;
}();

}  // namespace
