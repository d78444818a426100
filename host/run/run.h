// The holder of one run of a program on the emulated PC: the machine, the
// front end it shows its frames to, and the parts the front end works through
// or the run keeps to its end (the run control, a claimed folder).
//
// The program's one Run is a global built before every other global object
// (init_priority(101)), so it is destroyed after them: at every end, which
// goes through std::exit (see run_time.h), the system's exit routine and the
// program's global destructors run first, then the holder closes the front end
// (the window), then the parts in the reverse order of keeping, then the
// machine.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/front_end.h"
#include "platform/machine.h"

namespace host {

class Run {
 public:
  Run() = default;
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Keeps `part` to the end of the run, closed after the front end; returns it.
  template <class Part>
  Part& keep(std::unique_ptr<Part> part) {
    Part& kept = *part;
    parts_.emplace_back(std::move(part));
    return kept;
  }
  // Called with the exit code as the holder closes a run that started, before
  // the front end closes: an end that did not finish the outputs (a fatal
  // error) drops them there.
  void at_close(std::function<void(int exit_code)> close) { at_close_ = std::move(close); }

  void set_front_end(std::unique_ptr<pc::FrontEnd> front_end) { front_end_ = std::move(front_end); }

  // Builds the machine, whose DOS drive is the host folder `drive`, makes it
  // the current machine and attaches the front end. The web page's drive is
  // its file system's current folder, where the page puts the font.
  void build_machine(const std::filesystem::path& drive = std::filesystem::current_path());
  // The machine once built, else null.
  pc::Machine* machine() const { return machine_.get(); }

  // Runs `program_main` on the machine through the run time and ends the
  // process: with the code `end_code` gives (it finishes what the host still
  // has to write) when the program's main returns or a front end stops the
  // run, with 0 without one.
  [[noreturn]] void start(void (*program_main)(), int (*end_code)() = nullptr);

 private:
  std::unique_ptr<pc::Machine> machine_;
  std::vector<std::shared_ptr<void>> parts_;
  std::unique_ptr<pc::FrontEnd> front_end_;
  std::function<void(int)> at_close_;
  bool started_ = false;
};

}  // namespace host
