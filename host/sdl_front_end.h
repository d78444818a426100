// The window front end (SDL2): shows each finished frame at once, sleeps so
// that virtual time keeps pace with real time, and reports physical keys to
// the emulated keyboard. SDL types stay inside the .cpp file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/run_control.h"
#include "platform/front_end.h"

namespace host {

class SdlFrontEnd : public pc::FrontEnd {
 public:
  struct Settings {
    int scale = 3;
    bool fullscreen = false;
    bool keep_aspect = true;
    // The window title, asked for after every frame.
    std::function<std::string()> title;
    // When the program started, for the start-up time that MORLEVAN_REPORT_START=1 prints.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  };

  // Opens the window; on failure returns null with a one-line reason in `error`.
  static std::unique_ptr<SdlFrontEnd> open(const Settings& settings, RunControl& control,
                                           std::string& error);
  ~SdlFrontEnd() override;

  void frame_started(pc::Machine& machine, std::uint64_t frame) override;
  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override;

 private:
  struct Impl;
  SdlFrontEnd(std::unique_ptr<Impl> impl, RunControl& control);

  std::unique_ptr<Impl> impl_;
  RunControl& control_;
};

}  // namespace host
