/*
 * Derives what the overlay shows from the shared window state, and feeds that state from the
 * editor and from notices. take_editor_view() refreshes `view`, which overlay_view() and
 * hidden_cells() then read, so it has to run first for them to be current.
 */
#include "host/window/window_state.h"

#include <algorithm>
#include <cstdio>

#include "host/core/shown_text.h"
#include "lib/FONT.h"

namespace host {

OverlayView WindowState::overlay_view(Clock::time_point now) const {
  OverlayView v;
  v.help = help;
  v.closing = view.closing;
  v.selected = view.selected;
  if (typing.empty()) {
    v.notice = notice.current(now);
    v.notice_short = notice.current_short(now);
  } else {
    v.notice = v.notice_short = typing;
  }
  if (recording_since) v.recording = recording_text(now - *recording_since);
  return v;
}

ColumnCells WindowState::hidden_cells() const {
  if (!column_hidden || view.loaded_font == nullptr) return {};
  return column_cells(*view.loaded_font);
}

std::string WindowState::recording_text(Clock::duration running) {
  // Minutes are not folded into hours: 3725 seconds give "REC 62:05". A negative duration shows as
  // 0:00.
  const long long seconds =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(running).count());
  char text[32];
  std::snprintf(text, sizeof text, "REC %lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

void WindowState::take_editor_view(const std::function<EditorView()>& editor) {
  if (!editor) return;
  view = editor();
  if (!glyphs.empty() || view.loaded_font == nullptr || view.loaded_font->lpFont_Data == nullptr)
    return;
  // The first call that finds font data only sets font_seen; the next one builds the glyphs. Once
  // they are not empty, the return above skips this.
  if (font_seen) glyphs = GlyphFont::of(*view.loaded_font);
  font_seen = true;
}

void WindowState::tell(const std::string& shown, const std::string& message,
                       const std::string& shown_short) {
  // The window's font has printable ASCII only.
  notice.show(shown_text(shown, ShownCharacters::kAscii), Clock::now(),
              shown_text(shown_short, ShownCharacters::kAscii));
  redraw_needed = true;
  std::fprintf(stderr, "morlevan: %s\n", shown_text(message).c_str());
}

}  // namespace host
