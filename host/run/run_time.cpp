// The run time: start-up routine, the program's main, and the exit sequence.
//
// The exit routine is registered with std::atexit inside run_program, after
// C++ has built every global object; exit handlers and global destructors run
// in the reverse order of their registration and construction, so on a return
// from main or on exit() from anywhere the exit routine runs first, then the
// global destructors, last of all that of the object built first (the run's
// holder, which owns the front end).
//
// For whole-program tests, MORLEVAN_TEST_ALLOCATION_LIMIT=<bytes> sets an
// allocation limit once start-up is done, so that the program's own
// allocations fail as on a machine out of memory.
#include "host/run/run_time.h"

#include <cerrno>
#include <cstdlib>

#include "host/run/allocation_limit.h"
#include "lib/STD.h"
#include "platform/machine.h"

namespace host {

namespace {

void run_exit_routine() {
  if (pc::Machine::has_current()) exit_program();
}

void apply_test_allocation_limit() {
  const char* text = std::getenv("MORLEVAN_TEST_ALLOCATION_LIMIT");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  errno = 0;
  unsigned long long bytes = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return;  // not a number: no limit
  set_allocation_limit(static_cast<std::size_t>(bytes));
}

}  // namespace

void run_program(void (*program_main)(), int (*end_of_main)()) {
  std::atexit(run_exit_routine);
  init_program();
  apply_test_allocation_limit();
  program_main();
  dos_exit(end_of_main != nullptr ? end_of_main() : 0);
}

}  // namespace host
