// What every front end does with the frames of a run, window or not: presses
// and releases the scripted keys at the start of their frames, writes frame
// dumps and the GIF, ends the run after the last frame asked for, and passes
// a stop signal (Ctrl+C, SIGTERM) on to the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gif_writer.h"
#include "host/key_script.h"
#include "platform/machine.h"

namespace host {

class RunControl {
 public:
  struct Settings {
    std::vector<ScriptedKey> keys;
    std::optional<std::uint64_t> last_frame;
    std::string dump_dir;  // empty: no dumps
    std::unique_ptr<GifWriter> gif;
  };

  explicit RunControl(Settings settings);
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // Whether frame_finished() will want the picture of `frame`: to dump it or
  // to record it.
  bool looks_at(std::uint64_t frame) const {
    return !output_failed_ && (!dump_dir_.empty() || (gif_ && gif_->keeps(frame)));
  }
  void frame_started(pc::Machine& machine, std::uint64_t frame);
  // Dumps and records the frame's picture; a run that does neither never asks for it.
  void frame_finished(pc::Machine& machine, std::uint64_t frame, const pc::ScannedFrame& scanned);
  // Closes the GIF, holding its last frame until the end of the last frame shown.
  void finish();
  // True once a frame dump or the GIF could not be written.
  bool output_failed() const { return output_failed_; }

  // "DIR/NNNNNN.png".
  static std::string dump_path(const std::string& dir, std::uint64_t frame);

 private:
  void check_stop(pc::Machine& machine);

  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  std::optional<std::uint64_t> last_frame_;
  std::string dump_dir_;
  std::unique_ptr<GifWriter> gif_;
  bool any_frame_finished_ = false;
  std::uint64_t last_finished_frame_ = 0;
  bool output_failed_ = false;
};

}  // namespace host
