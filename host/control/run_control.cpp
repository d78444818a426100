/*
 * Feeds scripted keys to the machine as frames start, then sends each finished frame that the run
 * wants to the PNG dumps and the GIF. records() is the gate: it picks the frames and fixes where a
 * loop begins, and frame_finished() then masks, writes and decides whether to stop. A failed
 * output sets one flag that shuts this gate for later frames and that finish() turns into the exit
 * code. Frame numbers must not go backwards, since the key cursor only advances and the loop's end
 * stays fixed once set.
 */
#include "host/control/run_control.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "host/core/shown_text.h"
#include "host/core/stop_signals.h"

namespace host {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// hidden_column_ must stay declared before column_mask_, whose initializer tests the member
// because the setting has already been moved from.
RunControl::RunControl(Settings settings)
    : keys_(std::move(settings.keys)),
      last_frame_(settings.last_frame),
      dump_dir_(std::move(settings.dump_dir)),
      dump_scale_(settings.dump_scale),
      from_(settings.from),
      loop_frames_(settings.loop_frames),
      loop_starts_(std::move(settings.loop_starts)),
      hidden_column_(std::move(settings.hidden_column)),
      column_mask_(hidden_column_ ? std::make_unique<ColumnMask>() : nullptr),
      gif_(settings.gif ? std::make_unique<Recording>(std::move(settings.gif), "GIF") : nullptr) {
  if (settings.endless_notice) {
    // The keys must be ordered by frame for back() to be the latest. A last key at frame 10 puts
    // the notice at 151; a sum that would overflow is pinned to kNever, as wrapping round would
    // bring the notice far too early.
    std::uint64_t last_key = keys_.empty() ? 0 : keys_.back().frame;
    endless_notice_frame_ =
        last_key > kNever - kEndlessNoticeFrames ? kNever : last_key + kEndlessNoticeFrames;
  }
}

std::string RunControl::dump_path(const std::string& dir, std::uint64_t frame) {
  // Six digits is a minimum width: 42 gives 000042.png, 1234567 keeps its seven. The longest
  // 64-bit number has 20 digits, so the buffer suffices.
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frame));
  return dir + "/" + name;
}

bool RunControl::is_dump_name(const std::string& name) {
  constexpr std::string_view kSuffix = ".png";
  // The length test comes first, so that the subtraction in the compare cannot wrap below zero.
  if (name.size() < 6 + kSuffix.size() ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string RunControl::first_dump_in(const std::string& dir) {
  std::error_code ec;
  std::string first;
  // Folder order is unspecified, so all names are compared, as text. With the error code, a
  // missing folder ends the loop instead of throwing.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_dump_name(name) && (first.empty() || name < first)) first = name;
  }
  return first;
}

void RunControl::check_stop(pc::Machine& machine) {
  if (stop_signal_received()) machine.request_stop();
}

void RunControl::output_failure(pc::Machine& machine, const std::string& message) {
  std::fprintf(stderr, "morlevan: %s\n", shown_text(message).c_str());
  output_failed_ = true;
  machine.request_stop();
}

void RunControl::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // Using <= also delivers events of frames that were passed over, in script order.
  while (next_key_ < keys_.size() && keys_[next_key_].frame <= frame) {
    const ScriptedKey& k = keys_[next_key_++];
    if (k.down)
      machine.keyboard().key_down(k.key, machine.now());
    else
      machine.keyboard().key_up(k.key, machine.now());
  }
  if (endless_notice_frame_ && frame >= *endless_notice_frame_) {
    // Cleared so that the notice appears once.
    endless_notice_frame_.reset();
    std::fprintf(stderr,
                 "morlevan: the headless run has no --frames, and %s: it runs until "
                 "interrupted (Ctrl+C)\n",
                 keys_.empty() ? "no key script to end the program"
                               : "its key script is done without ending the program");
  }
  check_stop(machine);
}

bool RunControl::records(std::uint64_t frame, const pc::ScannedFrame& scanned) {
  if (output_failed_ || frame < from_) return false;
  if (loop_frames_ && !loop_end_) {
    if (loop_starts_ && !loop_starts_(scanned)) return false;
    // A loop of 5 starting at frame 12 ends at 17, so frames 12 to 16 are taken.
    loop_end_ = frame + *loop_frames_;
  }
  if (loop_end_ && frame >= *loop_end_) return false;
  last_recorded_ = frame;
  return true;
}

void RunControl::dump(pc::Machine& machine, std::uint64_t frame, const pc::ScannedFrame& scanned) {
  std::string error;
  if (!dumps_.write(dump_path(dump_dir_, frame), scanned, dump_scale_.width(), dump_scale_.height(),
                    error))
    output_failure(machine, error);
}

void RunControl::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                const pc::ScannedFrame& scanned) {
  if (!records(frame, scanned)) {
    // Frames that are not recorded still count towards the last frame.
    if (last_frame_ && frame >= *last_frame_) machine.request_stop();
    check_stop(machine);
    return;
  }
  const pc::ScannedFrame& shown =
      column_mask_ ? column_mask_->apply(scanned, hidden_column_()) : scanned;
  if (!dump_dir_.empty() && !output_failed_) dump(machine, frame, shown);
  // Tested again because the dump just above may have failed.
  if (gif_ && !output_failed_) {
    std::string error;
    if (!gif_->add(frame, shown, error)) {
      // Dropped with the writer: the destination stays as it was.
      gif_.reset();
      output_failure(machine, error);
    }
  }
  const bool loop_done = loop_end_ && frame + 1 >= *loop_end_;
  if ((last_frame_ && frame >= *last_frame_) || loop_done) machine.request_stop();
  check_stop(machine);
}

bool RunControl::loop_incomplete(std::string& error) const {
  if (!loop_frames_) return false;
  // With that loop stopped after frame 14, 15 - (17 - 5) gives 3 frames done; a loop that never
  // started counts 0.
  const std::uint64_t done = loop_end_ ? last_recorded_ + 1 - (*loop_end_ - *loop_frames_) : 0;
  if (done >= *loop_frames_) return false;
  error = "the run stopped after " + std::to_string(done) + " of the " +
          std::to_string(*loop_frames_) + " frames of --loop";
  return true;
}

int RunControl::finish(int code) {
  if (finished_) return code;
  finished_ = true;
  // Done before the loop check, so a run whose output failed does not also report a short loop.
  if (code == 0 && output_failed_) code = 1;
  // A loop cut short is no loop: a run that would end well ends with 1 and its GIF is dropped.
  if (std::string why; code == 0 && loop_incomplete(why)) {
    if (gif_) why += ", so the GIF was not saved as " + gif_->path();
    std::fprintf(stderr, "morlevan: %s\n", shown_text(why).c_str());
    gif_.reset();
    return 1;
  }
  if (!gif_) return code;
  // Dropped with the writer unless saved; a GIF that failed has said so already.
  std::unique_ptr<Recording> gif = std::move(gif_);
  // Covers both a failing run and a failed dump, which has become 1 by now.
  if (code != 0) {
    std::fprintf(stderr, "morlevan: %s\n", shown_text(gif->dropped_by_failed_run()).c_str());
    return code;
  }
  std::string error;
  if (!gif->finish(error)) {
    std::fprintf(stderr, "morlevan: %s\n", shown_text(error).c_str());
    code = 1;
  }
  return code;
}

}  // namespace host
