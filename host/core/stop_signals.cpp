/*
 * Turns SIGINT, SIGTERM and SIGHUP into one process-wide flag that the program polls; nothing here
 * clears it, so a repeated signal changes nothing.
 */
#include "host/core/stop_signals.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

std::atomic<bool> g_stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "safe to set from a signal handler");

extern "C" void on_stop_signal(int) {
  g_stop_signal.store(true, std::memory_order_relaxed);
}

}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a read or write blocked when the signal arrives could fail with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool stop_signal_received() {
  return g_stop_signal.load(std::memory_order_relaxed);
}

}  // namespace host
