// Waiting for what another process does (a window, a program's output), as
// the tests and benchmarks that run the program see it: polled, with a limit.
// Header-only and free of GoogleTest.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Waits up to `timeout` for `done`, asking it every 20 ms; whether it came.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace test_support
