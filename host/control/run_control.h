// What every front end does with the frames of a run, window or not: presses
// and releases the scripted keys at the start of their frames, writes frame
// dumps and the GIF (the effect alone, if asked: host/export/column_mask.h),
// ends the run after the last frame asked for, and passes
// a stop signal (Ctrl+C, SIGTERM) on to the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/control/key_script.h"
#include "host/export/column_mask.h"
#include "host/export/gif_writer.h"
#include "host/export/png_writer.h"
#include "host/export/recording.h"
#include "host/export/scaled_picture.h"
#include "platform/machine.h"

namespace host {

class RunControl {
 public:
  struct Settings {
    std::vector<ScriptedKey> keys;
    std::optional<std::uint64_t> last_frame;
    std::string dump_dir;  // empty: no dumps
    std::unique_ptr<GifWriter> gif;
    // The size the dumps are written at (the GIF's is its writer's).
    ExportScale dump_scale;
    // The first frame dumped or recorded.
    std::uint64_t from = 0;
    // --loop: the dumps and the GIF take this many frames from the first frame at or after
    // `from` for which `loop_starts` holds, and the run ends after the last of them.
    std::optional<std::uint64_t> loop_frames;
    std::function<bool(const pc::ScannedFrame&)> loop_starts;
    // --effect-only: the cells of the editor's column, blacked out of every frame dumped or
    // recorded; asked for each frame, as the font they are measured from is loaded by the
    // run. Not given: the frames as they are.
    std::function<ColumnCells()> hidden_column;
    // A run without a last frame and without a window to close: once its
    // key script is done and the program still runs, it says that it runs
    // until interrupted.
    bool endless_notice = false;
  };

  // Frames a run waits after its last scripted key (2 seconds: a held key's
  // repeats and the program's answer to the last key come well before)
  // before it says that it runs until interrupted.
  static constexpr std::uint64_t kEndlessNoticeFrames = 141;

  explicit RunControl(Settings settings);
  // A GIF not finished is dropped: its destination stays as it was.
  ~RunControl() = default;
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // Whether frame_finished() will want the picture of `frame`: to dump it or
  // to record it.
  bool looks_at(std::uint64_t frame) const {
    if (output_failed_ || frame < from_ || (loop_end_ && frame >= *loop_end_)) return false;
    if (loop_frames_ && !loop_end_) return true;  // to see where the loop starts
    return !dump_dir_.empty() || (gif_ && gif_->keeps(frame));
  }
  void frame_started(pc::Machine& machine, std::uint64_t frame);
  // Dumps and records the frame's picture; a run that does neither never asks for it.
  void frame_finished(pc::Machine& machine, std::uint64_t frame, const pc::ScannedFrame& scanned);
  // Ends the outputs of a run that is to end with exit code `code` and
  // returns the code to end with. A run that would end with 0 ends with 1 if
  // an output failed; its GIF, held until the end of the last frame shown,
  // is put in place, and if that fails too the code is 1. A failing run's
  // GIF is dropped and the file it was for stays as it was. Each failure is
  // reported once on the standard error. Later calls return `code` as it is.
  int finish(int code);

  // "DIR/NNNNNN.png".
  static std::string dump_path(const std::string& dir, std::uint64_t frame);
  // Whether `name` is that of a frame dump: six digits or more, then ".png".
  static bool is_dump_name(const std::string& name);
  // The first frame dump found in `dir`, or empty if it holds none (or is
  // not a folder).
  static std::string first_dump_in(const std::string& dir);

 private:
  void check_stop(pc::Machine& machine);
  // Whether the outputs take `frame`; with --loop, sees the loop start.
  bool records(std::uint64_t frame, const pc::ScannedFrame& scanned);
  void dump(pc::Machine& machine, std::uint64_t frame, const pc::ScannedFrame& scanned);
  // The frames of a loop still missing at the end, said as the reason it is not saved.
  bool loop_incomplete(std::string& error) const;
  void output_failure(pc::Machine& machine, const std::string& message);

  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  std::optional<std::uint64_t> last_frame_;
  std::string dump_dir_;
  PngWriter dumps_;
  ExportScale dump_scale_;
  std::uint64_t from_ = 0;
  std::optional<std::uint64_t> loop_frames_;
  std::function<bool(const pc::ScannedFrame&)> loop_starts_;
  std::function<ColumnCells()> hidden_column_;
  // Its masked copy of each frame, made only for --effect-only.
  std::unique_ptr<ColumnMask> column_mask_;
  // Once the loop has started: one past its last frame.
  std::optional<std::uint64_t> loop_end_;
  std::uint64_t last_recorded_ = 0;
  // --gif's recording, until it fails or the run ends.
  std::unique_ptr<Recording> gif_;
  bool output_failed_ = false;
  bool finished_ = false;
  std::optional<std::uint64_t> endless_notice_frame_;
};

}  // namespace host
