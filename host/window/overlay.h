// What the window draws over the scaled picture, never into video memory, so
// that dumps, screenshots and recordings show the emulated PC alone:
//  - with the help on (F1): the names of the 13 numbers beside the editor's
//    column, the selected one marked with its range, and the window's keys;
//  - a short notice (a file saved, a recording started, the pause), never
//    smaller than the column's digits as the window shows them: where it does
//    not fit at that size it is shortened, never shrunk;
//  - on the closing screen, that a further Escape closes;
//  - while a recording runs, its wall time in the bottom left corner.
// The text is in the editor's own font (GlyphFont), scaled with the window;
// it has the printable ASCII characters only.
//
// The area drawn on is the picture's rectangle in the window; the column's
// entries stand where the editor writes them: entry i at row 8 i of the
// 320 x 200 picture, from its left edge.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/parameters.h"
#include "host/window/canvas.h"
#include "host/window/glyph_font.h"

namespace host {

struct OverlayView {
  bool help = false;
  // The editor shows its closing screen: no column, no names.
  bool closing = false;
  int selected = 0;
  std::string notice;  // empty: none
  // The notice in fewer words (a file's name for its full path), for a window
  // too narrow for it; empty: it has none.
  std::string notice_short;
  // While a recording runs: "REC 0:03"; empty: none.
  std::string recording;
};

// What the closing screen's overlay says.
inline constexpr std::string_view kClosingNotice = "Escape again closes";

class Overlay {
 public:
  // Whether the view draws anything.
  static bool visible(const OverlayView& view) {
    return view.help || view.closing || !view.notice.empty() || !view.recording.empty();
  }
  // The size of a glyph pixel in window pixels for a picture area `height` high: the names.
  static int text_scale(int height);
  // The same for a notice: the picture's own scale rounded up, so that its letters are
  // never lower than the column's digits in the picture as shown.
  static int notice_scale(int height);
  // `whole`, else `short_text` (if any), else the shorter of them cut in the middle with
  // "...", whichever is the first whose width at `scale` is at most `room` pixels.
  static std::string fitted(const GlyphFont& font, const std::string& whole,
                            const std::string& short_text, int scale, int room);
  // Draws the view over the whole canvas, the picture's area.
  static void draw(Canvas& canvas, const GlyphFont& font, const OverlayView& view);
  // The entry of the column (0 to 12) at (x, y) of a picture area of
  // width x height, or -1: the entries themselves, and with the help on the
  // names beside them.
  static int entry_at(const GlyphFont& font, int width, int height, int x, int y,
                      const OverlayView& view);
  // The top of entry i in a picture area `height` high.
  static int entry_top(int entry, int height);
  // The width of the column in picture pixels: a marker and three digits.
  static int column_width(const GlyphFont& font);
};

// A notice shown for a while.
class Notice {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kShownFor = std::chrono::seconds(2);

  // `short_text`, if any, says it in fewer words for a narrow window.
  void show(std::string text, Clock::time_point now, std::string short_text = {}) {
    text_ = std::move(text);
    short_text_ = std::move(short_text);
    until_ = now + kShownFor;
  }
  // The text while it is shown, else empty.
  std::string current(Clock::time_point now) const { return now < until_ ? text_ : std::string(); }
  // Its shorter form while it is shown, else empty.
  std::string current_short(Clock::time_point now) const {
    return now < until_ ? short_text_ : std::string();
  }
  // When the notice goes, if one is shown.
  std::optional<Clock::time_point> ends(Clock::time_point now) const {
    if (now < until_) return until_;
    return std::nullopt;
  }

 private:
  std::string text_;
  std::string short_text_;
  Clock::time_point until_{};
};

}  // namespace host
