/*
 * Writes the window's output files and reports how each went. Screenshots and values are claimed,
 * written and kept in one call, while a recording and a loop GIF stay open across frames in
 * recording_ and loop_. A claimed name that is not kept is given back, so keep() comes only after
 * a successful write. Failures set write_failed_, which finish() turns into the exit code; it also
 * settles whatever is still open, leaving the destructor nothing to drop.
 */
#include "host/window/window_outputs.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "host/core/shown_text.h"
#include "host/core/values_file.h"
#include "host/export/png_writer.h"

namespace host {

namespace {

constexpr const char* kRecordingSaved = "recording saved as ";

}  // namespace

// The flag is never cleared, so one failed file makes the run end with 1 even if a later attempt
// succeeds.
void WindowOutputs::failed(const std::string& shown, const std::string& message) {
  write_failed_ = true;
  state_.tell(shown, message);
}

void WindowOutputs::tell_file(const std::string& what, const std::string& path) {
  state_.tell(what + path, what + path, what + std::filesystem::path(path).filename().string());
}

std::optional<NumberedFile> WindowOutputs::claim(const NumberedName& name, std::string& error) {
  return NumberedFile::claim((folder_ / name.prefix).string(), std::string(name.suffix), error);
}

// The pixels are passed on by pointer without their count, so the span must hold the whole picture
// that scale_picture() reads.
void WindowOutputs::save_screenshot(std::span<const std::uint32_t> pixels) {
  std::string error;
  std::optional<NumberedFile> file = claim(kScreenshotName, error);
  if (!file) return failed("the screenshot failed", "cannot save the screenshot: " + error);
  const std::vector<std::uint32_t> scaled = scale_picture(pixels.data(), scale_);
  if (!PngWriter().write_pixels(file->name(), scale_.width(), scale_.height(), scaled.data(),
                                error))
    return failed("the screenshot failed", "cannot save the screenshot: " + error);
  file->keep();
  tell_file("screenshot saved as ", file->name());
}

void WindowOutputs::save_values(const ParameterValues& values) {
  std::string error;
  std::optional<NumberedFile> file = claim(kValuesName, error);
  if (!file) return failed("saving the values failed", "cannot save the values: " + error);
  if (!write_values_file(file->name(), values, error))
    return failed("saving the values failed", "cannot save the values: " + error);
  file->keep();
  tell_file("values saved as ", file->name());
}

void WindowOutputs::toggle_recording() {
  // Stopping clears recording_ even when saving fails, so the next press starts a new recording
  // instead of retrying the old one.
  if (recording_) {
    std::string error;
    if (std::optional<std::string> path = end_recording(error))
      tell_file(kRecordingSaved, *path);
    else
      failed("the recording was not saved", error);
    return;
  }
  std::string error;
  std::optional<NumberedFile> file = claim(kGifRecordingName, error);
  if (!file) return failed("the recording failed", "cannot record: " + error);
  std::unique_ptr<GifWriter> gif = GifWriter::create(file->name(), error, scale_);
  if (!gif) return failed("the recording failed", "cannot record: " + error);
  recording_ = std::make_unique<Recording>(std::move(gif), "recording");
  skipped_frames_ = 0;
  // The claim moves into the object to outlive this call; `file` is spent from here on, hence the
  // name is read from recording_name_ below.
  recording_name_ = std::move(file);
  state_.recording_since = WindowState::Clock::now();
  state_.redraw_needed = true;
  const std::string& path = recording_name_->name();
  const std::string name = std::filesystem::path(path).filename().string();
  state_.tell("recording " + path, "recording " + path + " (Ctrl+Alt+F5 or Ctrl+Shift+F5 stops it)",
              "recording " + name);
}

// A recording given up: its temporary file and the name it claimed are removed.
void WindowOutputs::drop_recording() {
  state_.recording_since.reset();
  recording_.reset();
  recording_name_.reset();
}

std::optional<std::string> WindowOutputs::end_recording(std::string& error) {
  // Both members are emptied before finish() can fail, so no path leaves a half-ended recording
  // behind. On failure the local claim goes out of scope unkept. The caller must have checked that
  // a recording runs.
  std::unique_ptr<Recording> recording = std::move(recording_);
  std::optional<NumberedFile> name = std::move(recording_name_);
  recording_name_.reset();
  state_.recording_since.reset();
  if (!recording->finish(error)) return std::nullopt;
  if (name) name->keep();
  return recording->path();
}

void WindowOutputs::record(std::uint64_t frame, const pc::ScannedFrame& scanned) {
  if (!recording_) return;
  std::string error;
  // Subtracting the skipped frames closes the gap they leave: if frame 11 is skipped after 10,
  // frame 12 is added as 11.
  if (!recording_->add(frame - skipped_frames_, scanned, error)) {
    drop_recording();
    failed("the recording failed", error);
  }
}

void WindowOutputs::ask_loop_gif() {
  if (loop_ || loop_asked_) {
    const std::string what =
        loop_ ? "a loop GIF is being made as " + loop_->path() : "a loop GIF is already asked for";
    state_.tell("F3 refused: " + what, "F3 refused: " + what + "; press F3 again once it is saved",
                loop_ ? "F3 refused: a loop GIF is being made" : std::string());
    return;
  }
  loop_asked_ = true;
}

void WindowOutputs::start_loop_gif(const ParameterValues& values) {
  // Cleared before the start is tried, so a failure is told once and not repeated at every frame.
  loop_asked_ = false;
  std::string error;
  loop_ = LoopGif::start(loop_program_, folder_, values, scale_, error);
  if (!loop_) return failed("the loop GIF failed", "cannot make the loop GIF: " + error);
  const std::string what = "making the loop GIF (" + loop_->shape() + ") ";
  tell_file(what, loop_->path());
}

void WindowOutputs::told_loop(const LoopGif::Outcome& outcome) {
  // `outcome` must not live inside loop_, which is destroyed here before the outcome is read.
  // Emptying it also lets F3 be accepted again.
  loop_.reset();
  if (outcome.saved) return state_.tell(outcome.shown, outcome.message, outcome.shown_short);
  failed(outcome.shown, outcome.message);
}

void WindowOutputs::loop_gif_frame(const ParameterValues& values, bool keys_done) {
  if (loop_asked_ && keys_done) start_loop_gif(values);
  if (!loop_) return;
  if (std::optional<LoopGif::Outcome> outcome = loop_->poll()) told_loop(*outcome);
}

int WindowOutputs::finish(int code) {
  // A loop asked for but never started has no child to wait for; it counts as a file that could
  // not be written.
  if (loop_asked_) {
    loop_asked_ = false;
    std::fprintf(stderr,
                 "morlevan: the loop GIF was not made: the run ended before the keys "
                 "queued before F3 were done\n");
    write_failed_ = true;
  }
  if (loop_) {
    if (code != 0) {
      std::fprintf(stderr, "morlevan: %s\n", shown_text(loop_->abandon("the run failed")).c_str());
      loop_.reset();
    } else {
      // Blocks until the child ends, so a run that ends well may take longer to exit.
      const LoopGif::Outcome outcome = loop_->wait();
      loop_.reset();
      std::fprintf(stderr, "morlevan: %s\n", shown_text(outcome.message).c_str());
      if (!outcome.saved) write_failed_ = true;
    }
  }
  if (recording_) {
    if (code != 0) {
      // The loop was settled above, so this call finds only the recording to drop.
      drop_unfinished();
    } else {
      std::string error;
      if (std::optional<std::string> path = end_recording(error)) {
        std::fprintf(stderr, "morlevan: %s%s\n", kRecordingSaved, shown_text(*path).c_str());
      } else {
        std::fprintf(stderr, "morlevan: %s\n", shown_text(error).c_str());
        code = 1;
      }
    }
  }
  // A nonzero code from the run itself is kept as it is; write failures only change 0 to 1.
  if (write_failed_ && code == 0) code = 1;
  return code;
}

// Reached from the destructor too, so it must do nothing when both members are already empty.
void WindowOutputs::drop_unfinished() {
  if (loop_) {
    std::fprintf(stderr, "morlevan: %s\n", shown_text(loop_->abandon("the run failed")).c_str());
    loop_.reset();
  }
  if (!recording_) return;
  std::fprintf(stderr, "morlevan: %s\n", shown_text(recording_->dropped_by_failed_run()).c_str());
  drop_recording();
}

}  // namespace host
