/*
 * Drives one run's scripted input and outputs from the two frame callbacks: keys go in when a
 * frame starts, its picture goes to the dumps and the GIF when it ends, and both callbacks poll
 * for a stop signal. The first output that fails sets output_failed_, which ends further writing
 * and asks the machine to stop. finish() comes after the last frame, settles the exit code with
 * that flag and either saves the recording or drops it.
 */
#include "host/run/run_control.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "host/run/stop_signals.h"

namespace host {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

RunControl::RunControl(Settings settings)
    : keys_(std::move(settings.keys)),
      last_frame_(settings.last_frame),
      dump_dir_(std::move(settings.dump_dir)),
      gif_(settings.gif ? std::make_unique<Recording>(std::move(settings.gif), "GIF") : nullptr) {
  if (settings.endless_notice) {
    std::uint64_t last_key = keys_.empty() ? 0 : keys_.back().frame;
    // Saturates instead of wrapping: a key scripted near the top of the 64-bit range would
    // otherwise give a small sum and bring the notice at an early frame.
    endless_notice_frame_ =
        last_key > kNever - kEndlessNoticeFrames ? kNever : last_key + kEndlessNoticeFrames;
  }
}

std::string RunControl::dump_path(const std::string& dir, std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frame));
  return dir + "/" + name;
}

bool RunControl::is_dump_name(const std::string& name) {
  constexpr std::string_view kSuffix = ".png";
  // dump_path() pads to six digits but does not cut, so 000042.png and 1234567.png both pass while
  // 42.png does not.
  if (name.size() < 6 + kSuffix.size() ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string RunControl::first_dump_in(const std::string& dir) {
  std::error_code ec;
  std::string first;
  // The error_code forms report instead of throwing: a missing or unreadable folder gives an empty
  // result, and an error midway ends the search with the lowest name found so far.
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
  std::fprintf(stderr, "morlevan: %s\n", message.c_str());
  output_failed_ = true;
  machine.request_stop();
}

void RunControl::frame_started(pc::Machine& machine, std::uint64_t frame) {
  // Needs keys_ in ascending frame order. Taking earlier frames too sends a key whose own frame
  // had no callback late rather than not at all.
  while (next_key_ < keys_.size() && keys_[next_key_].frame <= frame) {
    const ScriptedKey& k = keys_[next_key_++];
    if (k.down)
      machine.keyboard().key_down(k.key, machine.now());
    else
      machine.keyboard().key_up(k.key, machine.now());
  }
  if (endless_notice_frame_ && frame >= *endless_notice_frame_) {
    endless_notice_frame_.reset();
    std::fprintf(stderr,
                 "morlevan: the headless run has no --frames, and %s: it runs until "
                 "interrupted (Ctrl+C)\n",
                 keys_.empty() ? "no key script to end the program"
                               : "its key script is done without ending the program");
  }
  check_stop(machine);
}

void RunControl::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                const pc::ScannedFrame& scanned) {
  if (!dump_dir_.empty() && !output_failed_) {
    std::string error;
    if (!dumps_.write(dump_path(dump_dir_, frame), scanned, error)) output_failure(machine, error);
  }
  if (gif_ && !output_failed_) {
    std::string error;
    if (!gif_->add(frame, scanned, error)) {
      // Dropped with the writer: the destination stays as it was.
      gif_.reset();
      output_failure(machine, error);
    }
  }
  if (last_frame_ && frame >= *last_frame_) machine.request_stop();
  check_stop(machine);
}

int RunControl::finish(int code) {
  if (finished_) return code;
  finished_ = true;
  // A failed dump turns a 0 into 1 before the GIF is looked at, so the recording is then dropped,
  // not saved.
  if (code == 0 && output_failed_) code = 1;
  if (!gif_) return code;
  // Dropped with the writer unless saved; a GIF that failed has said so already.
  std::unique_ptr<Recording> gif = std::move(gif_);
  if (code != 0) {
    std::fprintf(stderr, "morlevan: %s\n", gif->dropped_by_failed_run().c_str());
    return code;
  }
  std::string error;
  if (!gif->finish(error)) {
    std::fprintf(stderr, "morlevan: %s\n", error.c_str());
    code = 1;
  }
  return code;
}

}  // namespace host
