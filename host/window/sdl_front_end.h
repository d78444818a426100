// The window front end (SDL2): shows each finished frame at once, sleeps so
// that virtual time keeps pace with real time (from the first frame that
// shows bobs: the start-up's frames before it run unpaced and unseen), and
// reports physical keys to the emulated keyboard. Around the emulated PC it adds what only a window
// has: the help and notices drawn over the picture, the pause and the single
// frame step, screenshots, recordings and saved values on a key, the mouse
// and larger steps as arrow presses, and a size and place kept between runs.
// Its parts, each of one job, are the other files of host/window/; SDL types
// stay inside the sdl_* ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/control/run_control.h"
#include "host/core/editor_view.h"
#include "host/core/parameters.h"
#include "host/core/presets.h"
#include "host/core/window_config.h"
#include "host/export/scaled_picture.h"
#include "host/window/loop_gif.h"
#include "platform/front_end.h"

namespace host {

// The window as the program sees it through the module that holds it
// (host/run/window_loader.h): a front end with an end of its own.
class WindowFrontEnd : public pc::FrontEnd {
 public:
  // At the end of a run that is to end with `code`; returns the code to end with.
  virtual int finish(int code) = 0;
  // Whether the connection to the display was lost: the run ends with 1, by no
  // fault of the editing.
  virtual bool display_lost() const = 0;
};

class SdlFrontEnd : public WindowFrontEnd {
 public:
  struct Settings {
    // Not given: the size kept from last time, or the largest that fits.
    std::optional<int> scale;
    bool fullscreen = false;
    bool keep_aspect = true;
    // The size of screenshots and recordings.
    ExportScale export_scale;
    // --effect-only: the window starts with the editor's column hidden.
    bool column_hidden = false;
    // What the editor shows, asked at every frame; the window's own text is drawn with its font.
    std::function<EditorView()> editor;
    // Whether a frame shows bobs: the start-up's frames before the first that does run
    // unpaced and are not shown. Not given: the frames are shown from the first.
    std::function<bool(const pc::ScannedFrame&)> shows_bobs;
    // The settings kept from the last run, and where to keep them at the end
    // (empty: they are not kept).
    std::optional<WindowConfig> remembered;
    std::string config_path;
    // No settings were kept yet (or none are read): the help shows until the first key.
    bool first_start = false;
    // The folder the numbered files written on a key go to (an absolute path).
    std::filesystem::path output_folder;
    // The gallery's effects for PgDn and PgUp, and why there are none when there are none.
    std::vector<Preset> presets;
    std::string no_presets;
    // The surprise draws' seed (R).
    std::uint64_t seed = 0;
    // The program and drive F3's loops are made with.
    LoopGifProgram loop_program;
    // When the program started, for the start-up time that MORLEVAN_REPORT_START=1 prints.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  };

  // Opens the window; on failure returns null with a one-line reason in `error`.
  static std::unique_ptr<SdlFrontEnd> open(const Settings& settings, RunControl& control,
                                           std::string& error);
  ~SdlFrontEnd() override;

  // Every frame but those of an aid's change run unpaced, which only dumps and --gif look at.
  bool looks_at(std::uint64_t frame) const override;
  void frame_started(pc::Machine& machine, std::uint64_t frame) override;

  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override;

  // At the end of a run that is to end with `code`: a recording under way is
  // saved (dropped when the code is not 0) and the window's settings are
  // kept. Returns the code to end with: 1 if any file the window was to
  // write could not be written. Later calls return `code` as it is.
  int finish(int code) override;
  bool display_lost() const override;

 private:
  struct Impl;
  SdlFrontEnd(std::unique_ptr<Impl> impl, RunControl& control);

  std::unique_ptr<Impl> impl_;
  RunControl& control_;
};

}  // namespace host
