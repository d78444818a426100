// The headless front end: no window and no sleeping, the machine runs as fast
// as it can; keys come from the script and frames go to dumps and the GIF.
#pragma once

#include "host/control/run_control.h"
#include "platform/front_end.h"

namespace host {

class HeadlessFrontEnd : public pc::FrontEnd {
 public:
  explicit HeadlessFrontEnd(RunControl& control) : control_(control) {}

  bool looks_at(std::uint64_t frame) const override { return control_.looks_at(frame); }
  void frame_started(pc::Machine& machine, std::uint64_t frame) override {
    control_.frame_started(machine, frame);
  }
  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override {
    control_.frame_finished(machine, frame, scanned);
  }

 private:
  RunControl& control_;
};

}  // namespace host
