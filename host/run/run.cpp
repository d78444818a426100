/*
 * Sets up and starts the run, and closes what it holds in a fixed order at the end.
 */
#include "host/run/run.h"

#include "host/run/run_time.h"

namespace host {

Run::~Run() {
  if (started_ && at_close_) at_close_(pc::Machine::exit_code());
  front_end_.reset();
  while (!parts_.empty()) parts_.pop_back();
  machine_.reset();
}

void Run::build_machine(const std::filesystem::path& drive) {
  machine_ = std::make_unique<pc::Machine>(drive);
  machine_->make_current();
  // The machine gets a plain pointer and the holder stays the owner, so set_front_end() has to
  // come first.
  machine_->attach_front_end(front_end_.get());
}

void Run::start(void (*program_main)(), int (*end_code)()) {
  machine_->set_stop_handler(
      [end_code] { pc::Machine::current().exit_process(end_code != nullptr ? end_code() : 0); });
  started_ = true;
  run_program(program_main, end_code);
}

}  // namespace host
