// The web page front end (Emscripten): shows the picture on the page's
// <canvas id="screen">, keeps virtual time to the browser's clock
// (performance.now()) and reports physical keys (KeyboardEvent.code) to the
// emulated keyboard. Emscripten types stay inside the .cpp file; the page's
// own controls and text are host/web/web_page.js, which this file calls
// (through `MorlevanPage`) and which calls the page's exported functions.
//
// The editor's loop blocks as it would on DOS; the page gets its turns
// through Asyncify: when the machine is ahead of real time (or has run long
// enough while behind), frame_finished suspends the whole call stack until the
// browser's next animation frame, draws the latest picture there and carries
// on. One thread, no SharedArrayBuffer, so any static file server serves it.
// Only the frames that are to be drawn are scanned: at a frame's start the
// pacer is asked whether the frame's end will give the browser its turn.
//
// The window's rules hold on the page, through the same host code: the
// commands (host/aids/commands.h: their keys, the page's buttons and the
// actions, which ask this front end for its services), the editing aids
// (host/aids/edit_aids.h: the key feeder for clicks, the wheel, touch and the
// keys typed, a value typed in, undo and redo), and the help's words
// (host/aids/help_text.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/aids/commands.h"
#include "host/aids/edit_aids.h"
#include "host/aids/gallery.h"
#include "host/core/editor_watch.h"
#include "host/core/frame_pacer.h"
#include "host/core/presets.h"
#include "host/core/run_speed.h"
#include "host/export/column_mask.h"
#include "platform/front_end.h"
#include "platform/keyboard.h"
#include "platform/vga/scanned_frame.h"

namespace host {

class WebFrontEnd : public pc::FrontEnd, private CommandServices {
 public:
  struct Settings {
    // What the editor shows, asked after every frame.
    std::function<EditorView()> editor;
    // The cells of the editor's column, as its font measures them (none before it is read).
    std::function<ColumnCells()> column_cells;
    // The page opens with the effect alone (its presentation view).
    bool column_hidden = false;
    // The gallery's effects for the page's list, and the surprise draws' seed.
    std::vector<Preset> presets;
    std::uint64_t seed = 0;
  };

  explicit WebFrontEnd(Settings settings);
  ~WebFrontEnd() override;
  WebFrontEnd(const WebFrontEnd&) = delete;
  WebFrontEnd& operator=(const WebFrontEnd&) = delete;

  bool looks_at(std::uint64_t frame) const override;
  void frame_started(pc::Machine& machine, std::uint64_t frame) override;
  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override;

  // A key went down or up on the page. Returns true when the browser's own
  // action for it is to be prevented (scrolling, focus moves, Ctrl+F5's reload).
  bool key_event(std::string_view code, bool down, bool repeat, KeyModifiers mods, bool meta);
  // The page lost the focus: keys held now would never see their release.
  void focus_lost() { aids_.feeder().release_typed(); }
  // One of the page's buttons: what command `index` of the table (host/aids/commands.h) does.
  void run_command(int index);
  // A button of the page's list of command `command`: the gallery's effect at `index`.
  void run_choice(int command, int index);
  // A click or tap at (x, y) of the 320 x 200 picture: selects the entry of the column there.
  void pick(int x, int y);
  // A tap on a name of the page's help: selects entry `entry` (0 to 12).
  void select(int entry);
  // The wheel, a drag or a button: the selected value up (steps > 0) or down.
  void change(int steps);
  // A button: the entry above (-1) or below (+1) the selected one.
  void move_selection(int by);
  // A button: a key of the PC pressed and let go.
  void tap(pc::PcKey key);

  std::uint64_t frames_scanned() const { return frames_scanned_; }

 private:
  EditAids::Shown aids_shown() const { return {shown_, paused_}; }
  // A key going down as the typing of a value takes it; true when it took it.
  bool typed(pc::PcKey key, bool modified);
  void show_editor();
  void take_picture(const pc::Picture& picture);
  // The picture taken, as the page shows it: the column blacked out while hidden.
  void paint_picture();
  void update_canvas_size();
  void give_turn();
  void hold_while_paused();
  // What the commands' actions ask of the page.
  void toggle_fullscreen() override;
  void save_screenshot() override;
  void save_values() override;
  void save_loop_gif() override { loop_asked_ = true; }
  void tell_loop_command();
  void toggle_recording() override;
  void toggle_help() override;
  void toggle_pause() override;
  void step() override { step_ = paused_; }
  void feed_change(int steps) override { change(steps); }
  void undo() override { aids_.undo(aids_shown()); }
  void redo() override { aids_.redo(aids_shown()); }
  void toggle_column() override;
  void step_effect(int by) override;
  void choose_effect(std::size_t index) override;
  void surprise() override;
  // An effect or a surprise: its values to the queue as one change, named in a notice.
  void set_effect(const ParameterValues* values);
  void cycle_speed() override;
  const EditorView& editor() const override { return shown_; }

  Settings settings_;
  Gallery gallery_;
  // The effect the page's title names.
  std::string effect_shown_;
  // The frame's picture, 320 x 200 pixels 0x00RRGGBB, and as the canvas takes it (the column
  // blacked out while hidden), bytes R, G, B, A.
  std::vector<std::uint32_t> picture_;
  std::vector<std::uint8_t> rgba_;
  bool column_hidden_ = false;
  // The frame whose picture rgba_ holds, and whether it is still to be drawn.
  std::uint64_t picture_frame_ = 0;
  bool picture_waiting_ = false;
  FramePacer pacer_;
  EditAids aids_;
  // What the editor shows, taken at every frame; what the page shows of it.
  EditorView shown_, page_shows_;
  bool shown_once_ = false;
  // The frames run are an aid's change, unpaced; the real time the browser's last turn
  // ended.
  bool feeding_ = false;
  double turn_ended_ms_ = 0;
  // The typing's words as the page shows them.
  std::string typing_shown_;
  bool paused_ = false, step_ = false;
  // F3 asked for the loop's command: told once the queued keys are done.
  bool loop_asked_ = false;
  // Slow motion: the pace the PC's frames are shown at.
  RunSpeed speed_;
  // For the guess at a frame's start of whether its end yields: the virtual time of the last
  // frame's end, a frame's length, and the real time the last frame took to run.
  pc::Picoseconds last_end_ps_ = 0, frame_ps_ = 0;
  double last_start_ms_ = 0, run_ms_ = 0;
  std::uint64_t frames_scanned_ = 0;
  // Keys whose down the page kept for itself (its commands): their up stays too.
  std::vector<std::string> swallowed_;
  int canvas_width_ = 0, canvas_height_ = 0;
  int screenshots_ = 0, values_saved_ = 0, loop_gifs_ = 0;
};

}  // namespace host
