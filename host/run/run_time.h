// The program's run time, as a DOS C compiler's start-up and exit code ran it.
//
// The editor's global objects are built by C++ before the host's main. Then
// run_program runs the system's start-up routine (init_program), the program's
// main, and on its return, or on exit() from anywhere, the exit sequence: the
// system's exit routine (exit_program), the global destructors, the process
// end. The front end, owned by the run's holder (host/run/run.h), a global
// built before every other, closes last.
#pragma once

namespace host {

// Runs `program_main` on the current machine and ends the process. When it
// returns, the process ends with the code `end_of_main` gives (it finishes
// what the host still has to write), or 0 without one.
[[noreturn]] void run_program(void (*program_main)(), int (*end_of_main)() = nullptr);

}  // namespace host
