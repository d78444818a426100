// A recording of the frames shown as an animated GIF (host/export/gif_writer.h),
// from its start to its end: --gif records a whole run, the window records
// from one Ctrl+Alt+F5 to the next. Frames are given as they finish; the GIF
// keeps every other one, and its last kept frame is held until the end of the
// last frame given, so that its delays add up to the time recorded. A
// recording whose write fails, or that is destroyed unfinished, leaves its
// destination as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/export/gif_writer.h"

namespace host {

class Recording {
 public:
  // Over a GIF just created; `noun` names it in messages ("GIF", "recording").
  Recording(std::unique_ptr<GifWriter> gif, std::string noun);
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // The destination.
  const std::string& path() const { return gif_->path(); }
  // Whether add() will use the picture of `frame` (the others need not be scanned).
  bool keeps(std::uint64_t frame) const { return gif_->keeps(frame); }
  // A frame finished. False when the GIF could not be written, with the reason, naming the
  // file and saying the recording was lost, in `error`: the recording is then over and is
  // to be dropped.
  bool add(std::uint64_t frame, const pc::ScannedFrame& scanned, std::string& error);
  // Puts the GIF in place, its last frame held to the end of the last frame added. False
  // with the reason in `error` when that fails (the recording lost, naming the file it was
  // to be) or no frame was added: then nothing is saved.
  bool finish(std::string& error);
  // What is said of a recording that a failed run drops.
  std::string dropped_by_failed_run() const;

 private:
  // Says in `error` that the recording was lost, and why; false.
  bool lost(std::string& error) const;

  std::unique_ptr<GifWriter> gif_;
  std::string noun_;
  bool has_frame_ = false;
  std::uint64_t last_frame_ = 0;
};

}  // namespace host
