// The files the window writes on a key, each under the first free numbered
// name of its kind in the output folder (host/core/output_names.h,
// host/window/numbered_file.h): a screenshot (Ctrl+F5), the values (F2) and a
// recording (Ctrl+Alt+F5 or Ctrl+Shift+F5 to start and to stop), a seamless
// loop of the effect alone (F3, made by a child process: host/window/loop_gif.h,
// once the keys queued before it are done). What each
// did is told as a notice and on the standard error, naming the file's full
// path (the window shows its name alone where the path does not fit); a file
// that could not be written makes the run end with code 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/core/output_names.h"
#include "host/core/parameters.h"
#include "host/export/recording.h"
#include "host/export/scaled_picture.h"
#include "host/window/loop_gif.h"
#include "host/window/numbered_file.h"
#include "host/window/window_state.h"

namespace host {

class WindowOutputs {
 public:
  // `folder` is where the files go, an absolute path; screenshots and
  // recordings are made at `scale`.
  // `loop_program` makes F3's loops.
  WindowOutputs(WindowState& state, std::filesystem::path folder, ExportScale scale,
                LoopGifProgram loop_program = {})
      : state_(state),
        folder_(std::move(folder)),
        scale_(scale),
        loop_program_(std::move(loop_program)) {}
  // A recording still under way is dropped (see drop_unfinished()).
  ~WindowOutputs() { drop_unfinished(); }
  WindowOutputs(const WindowOutputs&) = delete;
  WindowOutputs& operator=(const WindowOutputs&) = delete;

  // The picture as shown, 320 x 200 pixels 0x00RRGGBB, saved at the export scale.
  void save_screenshot(std::span<const std::uint32_t> pixels);
  void save_values(const ParameterValues& values);
  // Starts a recording, or stops and saves the one under way.
  void toggle_recording();
  // F3: a loop GIF of the values the column shows once the queued keys are done
  // (loop_gif_frame()); refused with a notice while one is asked for or being made.
  void ask_loop_gif();
  // Once a frame, and while paused: a loop asked for starts once `keys_done` (with the
  // `values` the column shows), and a child that ended is told.
  void loop_gif_frame(const ParameterValues& values, bool keys_done);
  // A frame finished: a recording under way takes it.
  void record(std::uint64_t frame, const pc::ScannedFrame& scanned);
  // A frame not shown (an aid's change was fed): a recording leaves it out, and its time.
  void skip() {
    if (recording_) ++skipped_frames_;
  }
  // At the end of a run that is to end with `code`: a recording under way is saved, or
  // dropped when the code is not 0; a loop being made is waited for, or ended when the code
  // is not 0. Returns the code to end with: 1 if any file the window
  // was to write could not be written.
  int finish(int code);
  // A recording or loop still under way here is one that finish() never saw: the run
  // failed. It is dropped (the loop's child ended), its name given back, and said so.
  void drop_unfinished();

 private:
  void failed(const std::string& shown, const std::string& message);
  // Tells `what` followed by the file's full path, or in the window by its name alone.
  void tell_file(const std::string& what, const std::string& path);
  // The first free name of its kind, PREFIX-NNNN.SUFFIX, in the folder.
  std::optional<NumberedFile> claim(const NumberedName& name, std::string& error);
  void drop_recording();
  void start_loop_gif(const ParameterValues& values);
  void told_loop(const LoopGif::Outcome& outcome);
  // Ends the recording after the last frame it took: the file's path, or none
  // with the reason in `error`.
  std::optional<std::string> end_recording(std::string& error);

  WindowState& state_;
  std::filesystem::path folder_;
  ExportScale scale_;
  std::unique_ptr<Recording> recording_;
  std::optional<NumberedFile> recording_name_;  // claimed while the recording runs
  // Frames left out of the recording under way: it numbers the frames it takes without them.
  std::uint64_t skipped_frames_ = 0;
  bool write_failed_ = false;
  LoopGifProgram loop_program_;
  bool loop_asked_ = false;
  std::optional<LoopGif> loop_;  // the loop being made
};

}  // namespace host
