/*
 * Puts the emulated picture and the overlay's marks on the window, by a renderer if
 * create_renderer() got one, else through the window's surface. present() stores the picture in
 * rows_ and draw() chooses the path by whether renderer_ is set. Both paths place the picture with
 * layout() and record in drawn_ what they show, which shows() compares later. The surface path
 * also remembers the surface it drew on, so that a following frame can be limited to the changed
 * rows. The owner has to call destroy_renderer() itself, as the destructor frees just the scaled
 * surface.
 */
#include "host/window/sdl_presenter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/window/canvas.h"

namespace host {

namespace {

// The host's own marks over the scaled picture, a step of its own after the picture is in
// the window's pixels, so that nothing of them reaches a dump, a screenshot or a recording.
void draw_overlay(std::uint32_t* area, int w, int h, int pitch, bool transparent,
                  const GlyphFont& glyphs, const OverlayView& v) {
  // The pitch is counted in pixels here, not bytes, so callers divide a surface's pitch by 4.
  Canvas canvas(area, w, h, pitch, transparent);
  Overlay::draw(canvas, glyphs, v);
}

}  // namespace

// Textures go before the renderer, because destroying a renderer frees its textures too. Clearing
// the pointers makes a second call harmless and turns draw() to the surface path.
void SdlPresenter::destroy_renderer() {
  if (layer_) SDL_DestroyTexture(layer_);
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (frame_) SDL_DestroyTexture(frame_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  layer_ = sharp_ = frame_ = nullptr;
  renderer_ = nullptr;
}

void SdlPresenter::free_memory() {
  if (scaled_) SDL_FreeSurface(scaled_);
  scaled_ = nullptr;
}

// A graphics processor the GL library has no driver for still ends in a software rasteriser.
bool SdlPresenter::create_renderer(bool may_accelerate) {
  if (!may_accelerate) return false;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // Six characters are compared, so "opengles2" matches as well as "opengl".
  if (std::strncmp(info.name, "opengl", 6) == 0) {
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
    std::string gl = name ? reinterpret_cast<const char*>(name) : "";
    if (gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
        gl.find("Software") != std::string::npos) {
      // The renderer must be gone before false is returned: draw() goes by renderer_, and SDL does
      // not allow a window's surface to be used alongside a renderer.
      destroy_renderer();
      return false;
    }
  }
  frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                             pc::Picture::kWidth, pc::Picture::kRows);
  if (frame_ == nullptr) {
    destroy_renderer();
    return false;
  }
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  return true;
}

// The largest rectangle of the picture's shape in w x h drawn pixels, centred: 4:3 as on
// a VGA monitor, or square pixels (8:5); never larger than the window's bound, counted in
// drawn pixels (with high-DPI scaling a window's point is more than one).
SDL_Rect SdlPresenter::layout(int w, int h) const {
  PixelSize limit = bound_;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // The bound is in window points, so it grows by the ratio of drawn pixels to points. With a
  // bound of 1920 x 1080 and a 1000 x 500 window drawn at 2000 x 1000, the limit becomes 3840 x
  // 2160. std::max keeps the limit from shrinking on a side that is not the larger one.
  if (ww > 0 && wh > 0 && (w > ww || h > wh)) {
    limit.width = static_cast<int>(static_cast<long>(bound_.width) * std::max(w, ww) / ww);
    limit.height = static_cast<int>(static_cast<long>(bound_.height) * std::max(h, wh) / wh);
  }
  PictureRect r = picture_rect(w, h, keep_aspect_, limit);
  return {r.x, r.y, r.w, r.h};
}

// The size drawn on, in pixels (with high-DPI scaling larger than the window's size).
void SdlPresenter::drawable_size(int& w, int& h) const {
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else {
    SDL_GetWindowSize(window_, &w, &h);
  }
}

SDL_Rect SdlPresenter::picture_in_window() const {
  int dw = 0, dh = 0, ww = 0, wh = 0;
  drawable_size(dw, dh);
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_Rect d = layout(dw, dh);
  if (dw <= 0 || dh <= 0 || (dw == ww && dh == wh)) return d;
  // Mouse events count in points, so the rectangle is scaled back: at 2000 drawn pixels for 1000
  // points, an x of 200 becomes 100 and a width of 1600 becomes 800. Neither side falls below 1.
  return {d.x * ww / dw, d.y * wh / dh, std::max(1, d.w * ww / dw), std::max(1, d.h * wh / dh)};
}

// Measures the same area as the drawing paths do, the renderer's output or the window's surface,
// so that shows() compares like with like.
SDL_Rect SdlPresenter::picture_in_drawable() const {
  int w = 0, h = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    w = surface->w;
    h = surface->h;
  }
  return layout(w, h);
}

// Builds a key from what the marks show and the picture's size. With neither help nor closing,
// entry 3 selected, the notice "paused" and no recording text, a 1280 x 960 picture gives
// "003|paused||1280x960". Anything new that the overlay draws from the view has to go in here, or
// shows() will miss its change.
std::string SdlPresenter::describe(const OverlayView& v, const SDL_Rect& dest) {
  return std::to_string(v.help) + std::to_string(v.closing) + std::to_string(v.selected) + "|" +
         v.notice + "|" + v.recording + "|" + std::to_string(dest.w) + "x" + std::to_string(dest.h);
}

bool SdlPresenter::shows(const OverlayView& view) const {
  return describe(view, picture_in_drawable()) == drawn_;
}

void SdlPresenter::present(const pc::Picture& picture, const OverlayView& view,
                           const GlyphFont& glyphs, bool whole) {
  // Taking the picture comes first, since it settles which rows count as changed. redraw() skips
  // this step and therefore asks for a whole drawing.
  rows_.take(picture);
  draw(view, glyphs, whole);
}

void SdlPresenter::present(const pc::ScannedFrame& scanned, const OverlayView& view,
                           const GlyphFont& glyphs, bool whole) {
  rows_.take(scanned);
  draw(view, glyphs, whole);
}

// The renderer path has no use for `whole`, as it draws the full window each time.
void SdlPresenter::draw(const OverlayView& v, const GlyphFont& glyphs, bool whole) {
  if (renderer_)
    present_with_renderer(v, glyphs);
  else
    present_on_surface(v, glyphs, whole);
}

void SdlPresenter::present_with_renderer(const OverlayView& v, const GlyphFont& glyphs) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_Rect dest = layout(w, h);
  drawn_ = describe(v, dest);
  // The largest whole multiple that fits, at least 1: a 1280 x 960 picture gives 1280 x 800, four
  // times 320 x 200, which is then stretched smoothly in height alone.
  int sw = pc::Picture::kWidth * std::max(1, dest.w / pc::Picture::kWidth);
  int sh = pc::Picture::kRows * std::max(1, dest.h / pc::Picture::kRows);
  if (sharp_ == nullptr || sw != sharp_width_ || sh != sharp_height_) {
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    sharp_width_ = sw;
    sharp_height_ = sh;
  }
  SDL_UpdateTexture(frame_, nullptr, rows_.pixels().data(), pc::Picture::kWidth * 4);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // When the multiple fits exactly, as at 1280 x 800, the second stage is left out. The direct
  // copy also serves when the intermediate texture could not be created.
  if (sharp_ == nullptr || (dest.w == sharp_width_ && dest.h == sharp_height_)) {
    SDL_RenderCopy(renderer_, frame_, nullptr, &dest);
  } else {
    SDL_SetRenderTarget(renderer_, sharp_);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    // The target has to go back to the window before the copy, or the texture would be drawn onto
    // itself.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, sharp_, nullptr, &dest);
  }
  if (Overlay::visible(v) && !glyphs.empty()) draw_layer(v, glyphs, dest);
  SDL_RenderPresent(renderer_);
}

// The overlay on a transparent layer of the picture's size, blended over it.
void SdlPresenter::draw_layer(const OverlayView& v, const GlyphFont& glyphs, const SDL_Rect& dest) {
  if (layer_ == nullptr || layer_width_ != dest.w || layer_height_ != dest.h) {
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               dest.w, dest.h);
    // The stored size is left alone on failure; the null pointer makes the next call try again.
    if (layer_ == nullptr) return;
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_BLEND);
    layer_width_ = dest.w;
    layer_height_ = dest.h;
  }
  // Zero is fully transparent, so marks of an earlier drawing do not linger.
  layer_pixels_.assign(static_cast<std::size_t>(dest.w) * dest.h, 0);
  draw_overlay(layer_pixels_.data(), dest.w, dest.h, dest.w, true, glyphs, v);
  SDL_UpdateTexture(layer_, nullptr, layer_pixels_.data(), dest.w * 4);
  SDL_RenderCopy(renderer_, layer_, nullptr, &dest);
}

void SdlPresenter::present_on_surface(const OverlayView& v, const GlyphFont& glyphs, bool whole) {
  // Asked for on each drawing, because SDL replaces the surface when the window's size changes.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  SDL_Rect dest = layout(surface->w, surface->h);
  std::string now = describe(v, dest);
  // Only the changed rows when the window shows the last frame as it was scaled.
  bool partial = !whole && surface_current_ && now == drawn_ && surface == current_surface_ &&
                 surface->w == current_width_ && surface->h == current_height_;
  // These are stored after `partial` is worked out, which needs the values of the previous
  // drawing.
  drawn_ = std::move(now);
  current_surface_ = surface;
  current_width_ = surface->w;
  current_height_ = surface->h;
  scaler_.resize(dest.w, dest.h);
  bool marks = Overlay::visible(v) && !glyphs.empty();
  bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  // With marks on it, the surface no longer holds the bare scaled picture. The next frame is then
  // drawn whole, which also wipes marks that have gone.
  surface_current_ = direct && !marks;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (direct) {
    auto* base = reinterpret_cast<std::uint32_t*>(
        static_cast<std::uint8_t*>(surface->pixels) +
        static_cast<std::ptrdiff_t>(dest.y) * surface->pitch + dest.x * 4);
    if (partial) {
      scaler_.scale_changed(rows_.pixels().data(), rows_.changed_rows(), base, surface->pitch / 4,
                            rows_.first_changed_column(), rows_.end_changed_column());
    } else {
      // Only the borders around the picture need clearing; the picture covers the rest.
      SDL_Rect full{0, 0, surface->w, surface->h};
      clear_outside(surface, full, dest);
      scaler_.scale(rows_.pixels().data(), base, surface->pitch / 4);
    }
    if (marks) draw_overlay(base, dest.w, dest.h, surface->pitch / 4, false, glyphs, v);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // A partial drawing implies the direct format, because surface_current_ was set by a direct
  // drawing on the same surface; the conversion below is not needed for it.
  if (partial) {
    update_written_rows(dest);
    return;
  }
  if (!direct) {
    if (scaled_ == nullptr || scaled_->w != dest.w || scaled_->h != dest.h) {
      if (scaled_) SDL_FreeSurface(scaled_);
      scaled_ = SDL_CreateRGBSurfaceWithFormat(0, dest.w, dest.h, 32, SDL_PIXELFORMAT_RGB888);
    }
    if (scaled_ == nullptr) return;
    auto* base = static_cast<std::uint32_t*>(scaled_->pixels);
    scaler_.scale(rows_.pixels().data(), base, scaled_->pitch / 4);
    if (marks) draw_overlay(base, dest.w, dest.h, scaled_->pitch / 4, false, glyphs, v);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    // The blit converts from 32-bit RGB to the window's own pixel format.
    SDL_BlitSurface(scaled_, nullptr, surface, &dest);
  }
  SDL_UpdateWindowSurface(window_);
}

// Sends the X server only the runs of output rows the scaler wrote, in the columns it wrote.
void SdlPresenter::update_written_rows(const SDL_Rect& dest) {
  const std::vector<std::uint8_t>& written = scaler_.written();
  const SharpScaler::ColumnSpan columns = scaler_.written_columns();
  update_rects_.clear();
  for (int y = 0; y < dest.h;) {
    if (!written[static_cast<std::size_t>(y)]) {
      ++y;
      continue;
    }
    int first = y;
    while (y < dest.h && written[static_cast<std::size_t>(y)]) ++y;
    update_rects_.push_back(
        {dest.x + columns.first, dest.y + first, columns.end - columns.first, y - first});
  }
  if (!update_rects_.empty())
    SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                 static_cast<int>(update_rects_.size()));
}

// Blackens the bands above, below, left and right of the picture. On a 1280 x 1000 surface with
// the picture at y 20 and 960 high, the top and bottom bands are 20 rows each and the empty side
// bands are skipped. The sums take `full` to start at 0, 0, and the fill takes 4 bytes a pixel, so
// it suits just the direct formats.
void SdlPresenter::clear_outside(SDL_Surface* surface, const SDL_Rect& full, const SDL_Rect& dest) {
  SDL_Rect bands[4] = {{full.x, full.y, full.w, dest.y},
                       {full.x, dest.y + dest.h, full.w, full.h - dest.y - dest.h},
                       {full.x, dest.y, dest.x, dest.h},
                       {dest.x + dest.w, dest.y, full.w - dest.x - dest.w, dest.h}};
  for (const SDL_Rect& band : bands)
    if (band.w > 0 && band.h > 0)
      for (int y = band.y; y < band.y + band.h; ++y)
        std::memset(static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(y) * surface->pitch + band.x * 4,
                    0, static_cast<std::size_t>(band.w) * 4);
}

}  // namespace host
