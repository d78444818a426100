/*
 * Handles what surrounds each frame of a run: scripted keys at its start, picture outputs and stop
 * conditions at its end. It ends a run only by asking the machine to stop. The first failed output
 * sets a flag that turns off further dumps and GIF frames.
 */
#include "host/run_control.h"

#include <cstdio>

#include "host/png_writer.h"
#include "host/stop_signals.h"

namespace host {

RunControl::RunControl(Settings settings)
    : keys_(std::move(settings.keys)),
      last_frame_(settings.last_frame),
      dump_dir_(std::move(settings.dump_dir)),
      gif_(std::move(settings.gif)) {}

RunControl::~RunControl() {
  finish();
}

std::string RunControl::dump_path(const std::string& dir, std::uint64_t frame) {
  char name[32];
  // Frame 42 becomes 000042.png; a number above 999999 simply gets longer and still fits the
  // buffer.
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frame));
  return dir + "/" + name;
}

void RunControl::check_stop(pc::Machine& machine) {
  if (stop_signal_received()) machine.request_stop();
}

void RunControl::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // next_key_ only moves forward, so the keys must be sorted by frame.
  while (next_key_ < keys_.size() && keys_[next_key_].frame <= frame) {
    const ScriptedKey& k = keys_[next_key_++];
    if (k.down)
      machine.keyboard().key_down(k.key, machine.now());
    else
      machine.keyboard().key_up(k.key, machine.now());
  }
  check_stop(machine);
}

void RunControl::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                const pc::ScannedFrame& scanned) {
  any_frame_finished_ = true;
  last_finished_frame_ = frame;
  if (!dump_dir_.empty() && !output_failed_) {
    std::string path = dump_path(dump_dir_, frame);
    if (!write_png(path, scanned.rgb())) {
      std::fprintf(stderr, "morlevan: cannot write %s\n", path.c_str());
      output_failed_ = true;
      machine.request_stop();
    }
  }
  if (gif_ && !output_failed_ && gif_->keeps(frame)) {
    gif_->add_frame(frame, pc::Vga::frame_start(frame), scanned.rgb());
    if (!gif_->ok()) {
      std::fprintf(stderr, "morlevan: cannot write the GIF\n");
      output_failed_ = true;
      machine.request_stop();
    }
  }
  if (last_frame_ && frame >= *last_frame_) machine.request_stop();
  check_stop(machine);
}

void RunControl::finish() {
  if (!gif_) return;
  // The end is the start of the following frame, so after frame 9 the GIF runs until frame 10
  // would begin.
  pc::Picoseconds end_ps = any_frame_finished_ ? pc::Vga::frame_start(last_finished_frame_ + 1) : 0;
  if (!gif_->finish(end_ps)) {
    std::fprintf(stderr, "morlevan: cannot write the GIF\n");
    output_failed_ = true;
  }
  // Makes a second call, such as the destructor's, do nothing.
  gif_.reset();
}

}  // namespace host
