// The window's picture: the emulated PC's 320 x 200 picture scaled sharp to
// the window, with the window's own marks (host/window/overlay.h) drawn over
// the scaled picture, never into it. Two drawing paths: with a graphics
// processor, the picture is drawn nearest-neighbour into an integer multiple
// of it, which is scaled smoothly to the window, with the marks on a layer
// blended over it; without one (a software OpenGL would cost more than the
// whole machine), the same two stages in one pass on the processor
// (host/window/sharp_scaler.h) into the window's surface, sending the X
// server only the rows and columns that changed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/export/frame_rows.h"
#include "host/window/glyph_font.h"
#include "host/window/overlay.h"
#include "host/window/sharp_scaler.h"
#include "host/window/window_placement.h"

namespace host {

class SdlPresenter {
 public:
  SdlPresenter(SDL_Window* window, bool keep_aspect) : window_(window), keep_aspect_(keep_aspect) {}
  // Frees the presenter's own memory; the renderer goes with destroy_renderer().
  ~SdlPresenter() { free_memory(); }
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // An accelerated renderer, if `may_accelerate` and its OpenGL is no software rasteriser;
  // false: the window's surface is drawn on.
  bool create_renderer(bool may_accelerate);
  void destroy_renderer();
  void free_memory();

  // The largest size the picture is drawn at, in window points (window_placement.h).
  void set_bound(PixelSize bound) { bound_ = bound; }

  // A picture, or a frame's rows, with the marks of `view`; only what changed is scaled and
  // sent unless `whole`.
  void present(const pc::Picture& picture, const OverlayView& view, const GlyphFont& glyphs,
               bool whole);
  void present(const pc::ScannedFrame& scanned, const OverlayView& view, const GlyphFont& glyphs,
               bool whole);
  // The last picture again, whole, with the marks of `view`.
  void redraw(const OverlayView& view, const GlyphFont& glyphs) { draw(view, glyphs, true); }
  // Whether the window shows the marks of `view` at its present size.
  bool shows(const OverlayView& view) const;

  // The picture's rectangle, in the coordinates of mouse events.
  SDL_Rect picture_in_window() const;
  // The picture as the window last took it.
  const FrameRows& rows() const { return rows_; }

 private:
  SDL_Rect layout(int w, int h) const;
  void drawable_size(int& w, int& h) const;
  SDL_Rect picture_in_drawable() const;
  static std::string describe(const OverlayView& v, const SDL_Rect& dest);
  void draw(const OverlayView& v, const GlyphFont& glyphs, bool whole);
  void present_with_renderer(const OverlayView& v, const GlyphFont& glyphs);
  void draw_layer(const OverlayView& v, const GlyphFont& glyphs, const SDL_Rect& dest);
  void present_on_surface(const OverlayView& v, const GlyphFont& glyphs, bool whole);
  void update_written_rows(const SDL_Rect& dest);
  static void clear_outside(SDL_Surface* surface, const SDL_Rect& full, const SDL_Rect& dest);

  SDL_Window* window_;
  bool keep_aspect_;
  PixelSize bound_{kUnknownDesktopBound, kUnknownDesktopBound};
  // With a graphics processor: the picture, the integer multiple of it and the marks' layer.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;
  SDL_Texture* sharp_ = nullptr;
  SDL_Texture* layer_ = nullptr;
  int sharp_width_ = 0, sharp_height_ = 0;
  int layer_width_ = 0, layer_height_ = 0;
  std::vector<std::uint32_t> layer_pixels_;
  // Without one: the scaler, and a surface of its own when the window's is not 32-bit RGB.
  SharpScaler scaler_;
  SDL_Surface* scaled_ = nullptr;
  // The picture as the window last took it, with the rows and columns that changed, and
  // whether the window still shows exactly the last frame's scaled picture (no overlay,
  // no new size, nothing exposed), so that only those need scaling and sending.
  FrameRows rows_;
  bool surface_current_ = false;
  SDL_Surface* current_surface_ = nullptr;
  int current_width_ = 0, current_height_ = 0;
  std::vector<SDL_Rect> update_rects_;
  std::string drawn_;  // what the overlay showed when last drawn, at what size
};

}  // namespace host
