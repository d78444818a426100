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
  if (!recording_->add(frame - skipped_frames_, scanned, error)) {
    drop_recording();
    failed("the recording failed", error);
  }
}

int WindowOutputs::finish(int code) {
  if (recording_) {
    if (code != 0) {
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
  if (write_failed_ && code == 0) code = 1;
  return code;
}

void WindowOutputs::drop_unfinished() {
  if (!recording_) return;
  std::fprintf(stderr, "morlevan: %s\n", shown_text(recording_->dropped_by_failed_run()).c_str());
  drop_recording();
}

}  // namespace host
