// What the window's parts share: what the editor showed at the last frame and
// the window's own state around it (the help, the notice, the pause), from
// which the overlay is drawn.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/core/run_speed.h"
#include "host/export/column_mask.h"
#include "host/window/glyph_font.h"
#include "host/window/overlay.h"
#include "host/window/sdl_front_end.h"

namespace host {

struct WindowState {
  using Clock = std::chrono::steady_clock;

  EditorView view;
  // The editor's font, once its reader is done: the window's text is drawn with it.
  GlyphFont glyphs;
  bool font_seen = false;
  bool help = false;
  Notice notice;
  // The words shown in the notice's place while a value is typed
  // (host/aids/edit_aids.h: EditAids::typing_notice); empty: none.
  std::string typing;
  bool paused = false;
  // When the recording under way started, in wall time; none: no recording runs.
  std::optional<Clock::time_point> recording_since;
  // The help shown at a first start: it goes at the first key pressed.
  bool help_until_key = false;
  // Slow motion: the pace the PC's frames are shown at.
  RunSpeed speed;
  // While paused: one more frame is asked for.
  bool step = false;
  // The window no longer shows what it should: the next picture is drawn whole.
  bool redraw_needed = false;
  // The effect alone: the editor's column blacked out of the picture shown, and so of the
  // screenshots and recordings, which save what is shown.
  bool column_hidden = false;

  // The cells blacked out of the picture: none while the column shows or before the
  // editor has read its font.
  ColumnCells hidden_cells() const;

  OverlayView overlay_view(Clock::time_point now) const;
  // "REC 0:03": how long a recording has run, in minutes and seconds.
  static std::string recording_text(Clock::duration running);
  // Takes what the editor shows; its font is taken a frame after its tables appear.
  void take_editor_view(const std::function<EditorView()>& editor);
  // A notice in the window (`shown_short` where it does not fit) and the same
  // words on the standard error.
  void tell(const std::string& shown, const std::string& message,
            const std::string& shown_short = {});
};

}  // namespace host
