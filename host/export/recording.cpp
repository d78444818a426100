/*
 * Passes frames on to the GIF writer with their start times and remembers the last one, so that
 * finish can tell when the recording ends. Failures of the writer go through lost, which puts the
 * loss before the writer's reason.
 */
#include "host/export/recording.h"

#include <utility>

namespace host {

Recording::Recording(std::unique_ptr<GifWriter> gif, std::string noun)
    : gif_(std::move(gif)), noun_(std::move(noun)) {}

bool Recording::add(std::uint64_t frame, const pc::ScannedFrame& scanned, std::string& error) {
  // Noted for every frame, including those the GIF does not keep.
  has_frame_ = true;
  last_frame_ = frame;
  return gif_->add_frame(frame, pc::Vga::frame_start(frame), scanned, error) || lost(error);
}

bool Recording::finish(std::string& error) {
  if (!has_frame_) {
    error = "the " + noun_ + " " + path() + " stopped before its first frame, so it was not saved";
    return false;
  }
  // The last frame ends where the next would start.
  return gif_->finish(pc::Vga::frame_start(last_frame_ + 1), error) || lost(error);
}

bool Recording::lost(std::string& error) const {
  error = "the " + noun_ + " was lost: " + error;
  return false;
}

std::string Recording::dropped_by_failed_run() const {
  return "the run failed, so its " + noun_ + " was not saved as " + path();
}

}  // namespace host
