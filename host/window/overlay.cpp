#include "host/window/overlay.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "host/aids/help_text.h"
#include "host/core/parameters.h"
#include "host/export/column_mask.h"

namespace host {

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

constexpr std::uint32_t kText = 0xE8E8E8;
constexpr std::uint32_t kMarked = 0xFFD040;
constexpr std::uint32_t kKeyText = 0x90C8FF;
constexpr std::uint32_t kShade = 0x000000;
// About 31 percent of what lies beneath shows through (79 of 255).
constexpr int kShadeAlpha = 176;
constexpr std::uint32_t kMarkBar = 0x3050B0;
constexpr int kMarkBarAlpha = 208;

struct Layout {
  int scale;
  int pad;          // space around text in its box
  int line;         // height of a line of text
  int names_x;      // where the names start
  int names_right;  // the right edge of their box
};

Layout layout_of(const GlyphFont& font, int width, int height, int selected) {
  Layout l{};
  l.scale = Overlay::text_scale(height);
  l.pad = l.scale * 2;
  l.line = font.height() * l.scale;
  // Rounded up so that the names never start on the column: a column 30 wide on a canvas 650 wide
  // ends at 61, not 60.
  int column_right = (Overlay::column_width(font) * width + kPictureWidth - 1) / kPictureWidth;
  l.names_x = column_right + l.pad;
  int widest = 0;
  for (int i = 0; i < kParameterCount; ++i)
    widest = std::max(widest, font.text_width(entry_label(i, i == selected)));
  // The selected entry's label is measured in its marked form, so this edge can move with the
  // selection.
  l.names_right = l.names_x + widest * l.scale + l.pad;
  return l;
}

void draw_names(Canvas& canvas, const GlyphFont& font, const Layout& l, int selected) {
  int height = canvas.height();
  int bottom = Overlay::entry_top(kParameterCount, height);
  canvas.fill({l.names_x - l.pad, 0, l.names_right - l.names_x + l.pad, bottom}, kShade,
              kShadeAlpha);
  for (int i = 0; i < kParameterCount; ++i) {
    int top = Overlay::entry_top(i, height);
    // Taken from the next entry's top because rows differ in height by rounding: at height 480
    // entry 3 is 19 high and entry 4 is 20. The bar then meets its neighbours without a gap.
    int pitch = Overlay::entry_top(i + 1, height) - top;
    int y = top + (pitch - l.line) / 2;
    bool marked = i == selected;
    if (marked)
      canvas.fill({l.names_x - l.pad, top, l.names_right - l.names_x + l.pad, pitch}, kMarkBar,
                  kMarkBarAlpha);
    canvas.text(font, l.names_x, y, l.scale, marked ? kMarked : kText, entry_label(i, marked));
  }
}

// The box of the keys' help at a text scale.
struct KeysBox {
  int scale, pad, keys_width, gap, step, w, h;
};

KeysBox keys_box(const GlyphFont& font, const std::vector<KeyLine>& lines, int scale) {
  KeysBox b{scale, 2 * scale, 0, 6 * scale, (font.height() + 1) * scale, 0, 0};
  int actions_width = 0;
  for (const KeyLine& k : lines) {
    b.keys_width = std::max(b.keys_width, font.text_width(k.keys) * scale);
    actions_width = std::max(actions_width, font.text_width(k.action) * scale);
  }
  b.w = b.keys_width + b.gap + actions_width + 2 * b.pad;
  b.h = static_cast<int>(lines.size()) * b.step + 2 * b.pad;
  return b;
}

// Bottom right, beside the names rather than over them: at the names' scale where the
// picture has room for both, else at the largest smaller one that leaves them free; where
// none does (a tiny window), at the names' scale over them.
void draw_keys(Canvas& canvas, const GlyphFont& font, const Layout& l, bool names_shown) {
  static const std::vector<KeyLine> kKeyLines = key_lines();
  const int names_bottom = Overlay::entry_top(kParameterCount, canvas.height());
  auto covers_names = [&](const KeysBox& b) {
    return names_shown && canvas.height() - b.h - b.pad < names_bottom &&
           canvas.width() - b.w - b.pad < l.names_right;
  };
  auto fits_beside = [&](const KeysBox& b) {
    return l.names_right + b.pad + b.w <= canvas.width() && b.h + 2 * b.pad <= canvas.height();
  };
  KeysBox box = keys_box(font, kKeyLines, l.scale);
  if (covers_names(box) && !fits_beside(box)) {
    for (int scale = l.scale - 1; scale >= 1; --scale) {
      const KeysBox smaller = keys_box(font, kKeyLines, scale);
      if (covers_names(smaller) && !fits_beside(smaller)) continue;
      box = smaller;
      break;
    }
  }
  int x = canvas.width() - box.w - box.pad;
  const int y = canvas.height() - box.h - box.pad;
  if (covers_names(box) && fits_beside(box)) x = l.names_right + box.pad;
  canvas.fill({x, y, box.w, box.h}, kShade, kShadeAlpha);
  int ty = y + box.pad;
  for (const KeyLine& k : kKeyLines) {
    canvas.text(font, x + box.pad, ty, box.scale, kKeyText, k.keys);
    canvas.text(font, x + box.pad + box.keys_width + box.gap, ty, box.scale, kText, k.action);
    ty += box.step;
  }
}

constexpr std::uint32_t kRecording = 0xFF5050;
// The closing screen's lines leave its rows 134 to 179 free: the closing notice stands there.
constexpr int kClosingNoticeRow = 157;

// A line of text at `scale` in a shaded box whose top left corner is (x, y).
void draw_boxed(Canvas& canvas, const GlyphFont& font, int x, int y, int scale,
                std::uint32_t colour, const std::string& text) {
  const int pad = scale * 2;
  canvas.fill({x, y, font.text_width(text) * scale + 2 * pad, font.height() * scale + 2 * pad},
              kShade, kShadeAlpha);
  canvas.text(font, x + pad, y + pad, scale, colour, text);
}

// Top right; below the names where it would cover them. At the notice's scale, shortened
// where it does not fit the window's width.
void draw_notice(Canvas& canvas, const GlyphFont& font, const Layout& l, bool names_shown,
                 const std::string& whole, const std::string& short_text) {
  const int scale = Overlay::notice_scale(canvas.height());
  const int pad = scale * 2;
  const std::string text =
      Overlay::fitted(font, whole, short_text, scale, canvas.width() - 4 * pad);
  const int w = font.text_width(text) * scale + 2 * pad;
  int x = canvas.width() - w - pad, y = pad;
  if (names_shown && x < l.names_right + pad) {
    x = pad;
    y = Overlay::entry_top(kParameterCount, canvas.height()) + pad;
  }
  draw_boxed(canvas, font, x, y, scale, kMarked, text);
}

// Centred in the closing screen's free rows.
void draw_closing(Canvas& canvas, const GlyphFont& font) {
  const int scale = Overlay::notice_scale(canvas.height());
  const int pad = scale * 2;
  const std::string text =
      Overlay::fitted(font, std::string(kClosingNotice), {}, scale, canvas.width() - 4 * pad);
  const int w = font.text_width(text) * scale + 2 * pad, h = font.height() * scale + 2 * pad;
  const int y = kClosingNoticeRow * canvas.height() / kPictureHeight - h / 2;
  draw_boxed(canvas, font, (canvas.width() - w) / 2, y, scale, kMarked, text);
}

// Bottom left, below the column, clear of the notice and of the keys.
void draw_recording(Canvas& canvas, const GlyphFont& font, const std::string& text) {
  const int scale = Overlay::notice_scale(canvas.height());
  const int pad = scale * 2;
  const int h = font.height() * scale + 2 * pad;
  draw_boxed(canvas, font, pad, canvas.height() - h - pad, scale, kRecording, text);
}

}  // namespace

int Overlay::text_scale(int height) {
  // A name a little smaller than the entry it stands beside.
  return std::max(1, height * kColumnRowPitch / kPictureHeight / (kColumnRowPitch + 1));
}

int Overlay::notice_scale(int height) {
  return std::max(1, (height + kPictureHeight - 1) / kPictureHeight);
}

std::string Overlay::fitted(const GlyphFont& font, const std::string& whole,
                            const std::string& short_text, int scale, int room) {
  auto fits = [&](const std::string& text) { return font.text_width(text) * scale <= room; };
  if (fits(whole)) return whole;
  const std::string& text = short_text.empty() ? whole : short_text;
  if (fits(text)) return text;
  // The start says what happened and the end names the file: the middle goes.
  for (std::size_t keep = text.size(); keep-- > 0;) {
    std::string cut = text.substr(0, (keep + 1) / 2) + "..." + text.substr(text.size() - keep / 2);
    if (fits(cut)) return cut;
  }
  return {};
}

int Overlay::entry_top(int entry, int height) {
  // Multiplying before dividing keeps the rounding from adding up: at height 480 entry 5 is at 96,
  // not at 5 times 19.
  return entry * kColumnRowPitch * height / kPictureHeight;
}

int Overlay::column_width(const GlyphFont& font) {
  return column_cells([&font](char c) { return font.width(c); }, font.height()).width;
}

void Overlay::draw(Canvas& canvas, const GlyphFont& font, const OverlayView& view) {
  if (font.empty() || canvas.width() <= 0 || canvas.height() <= 0) return;
  Layout l = layout_of(font, canvas.width(), canvas.height(), view.selected);
  bool names = view.help && !view.closing;
  if (names) draw_names(canvas, font, l, view.selected);
  if (view.help) draw_keys(canvas, font, l, names);
  if (view.closing) draw_closing(canvas, font);
  if (!view.recording.empty()) draw_recording(canvas, font, view.recording);
  if (!view.notice.empty()) draw_notice(canvas, font, l, names, view.notice, view.notice_short);
}

int Overlay::entry_at(const GlyphFont& font, int width, int height, int x, int y,
                      const OverlayView& view) {
  // Negative points are refused here because division rounds toward zero and would put -1 on entry
  // 0; a zero size would divide by zero.
  if (font.empty() || view.closing || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
  int picture_x = x * kPictureWidth / width, picture_y = y * kPictureHeight / height;
  int entry = picture_y / kColumnRowPitch;
  // Rows between the glyphs and the next entry select nothing: with a font 7 high, picture row 23
  // is row 7 of entry 2 and gives -1.
  if (entry >= kParameterCount || picture_y - entry * kColumnRowPitch >= font.height()) return -1;
  if (picture_x < column_width(font)) return entry;
  // Compared in window pixels, as names_right is. The gap between the column and the names counts
  // as the entry too.
  if (view.help && x < layout_of(font, width, height, view.selected).names_right) return entry;
  return -1;
}

}  // namespace host
