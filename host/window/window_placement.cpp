#include "host/window/window_placement.h"

#include <algorithm>

#include "host/export/picture_shape.h"

namespace host {

namespace {

constexpr int kUnitWidth = kShapeUnitWidth;

int unit_height(bool keep_aspect) {
  return shape_unit_height(keep_aspect);
}

using Size = PixelSize;

// The largest whole multiple of the picture within w x h or, below one, the
// largest rectangle of its shape.
Size fit(int w, int h, bool keep_aspect) {
  const int uh = unit_height(keep_aspect);
  int n = std::min(w / kUnitWidth, h / uh);
  if (n >= 1) return {kUnitWidth * n, uh * n};
  if (static_cast<long>(w) * uh > static_cast<long>(h) * kUnitWidth)
    return {std::max(1, h * kUnitWidth / uh), std::max(1, h)};
  return {std::max(1, w), std::max(1, w * uh / kUnitWidth)};
}

bool known(const std::optional<DesktopArea>& area) {
  return area && area->w > 0 && area->h > 0;
}

Size scaled_size(const PlacementRequest& r, std::string& notice) {
  const int uh = unit_height(r.keep_aspect);
  Size asked{kUnitWidth * *r.scale, uh * *r.scale};
  if (!known(r.usable) || (asked.width <= r.usable->w && asked.height <= r.usable->h)) return asked;
  Size size = fit(r.usable->w, r.usable->h, r.keep_aspect);
  if (!r.fullscreen)
    notice = "--scale " + std::to_string(*r.scale) + " asks for a " + std::to_string(asked.width) +
             "x" + std::to_string(asked.height) + " window, larger than the desktop's " +
             std::to_string(r.usable->w) + "x" + std::to_string(r.usable->h) + "; it opens at " +
             std::to_string(size.width) + "x" + std::to_string(size.height);
  return size;
}

Size default_size(const PlacementRequest& r) {
  if (!known(r.usable)) return {kUnitWidth * 3, unit_height(r.keep_aspect) * 3};
  int room = r.usable->h > 2 * kTitleBarAllowance ? r.usable->h - kTitleBarAllowance : r.usable->h;
  return fit(r.usable->w, room, r.keep_aspect);
}

// The picture at 1x, or the default size where that is smaller (a desktop too small for 1x).
Size minimum_size(const PlacementRequest& r) {
  Size one{kUnitWidth, unit_height(r.keep_aspect)};
  Size fallback = default_size(r);
  return fallback.width < one.width ? fallback : one;
}

bool lies_on(const DesktopArea& d, int x, int y, int w, int h) {
  return x >= d.x && y >= d.y && static_cast<long>(x) + w <= static_cast<long>(d.x) + d.w &&
         static_cast<long>(y) + h <= static_cast<long>(d.y) + d.h;
}

}  // namespace

Placement place_window(const PlacementRequest& r) {
  Placement p;
  Size size{};
  const std::optional<WindowConfig>& kept = r.remembered;
  if (r.scale) {
    size = scaled_size(r, p.notice);
  } else if (kept &&
             (!known(r.usable) || (kept->width <= r.usable->w && kept->height <= r.usable->h))) {
    size = {kept->width, kept->height};
  } else {
    size = default_size(r);
  }
  // A kept size below it (a window.conf edited by hand, or kept from a window that another
  // client made that small) would open a window too small to show the picture.
  Size least = minimum_size(r);
  p.width = std::max(size.width, least.width);
  p.height = std::max(size.height, least.height);
  p.min_width = least.width;
  p.min_height = least.height;
  p.fullscreen = r.fullscreen || (!r.scale && kept && kept->fullscreen);
  if (kept && kept->x && kept->y && known(r.desktop) &&
      lies_on(*r.desktop, *kept->x, *kept->y, p.width, p.height)) {
    p.x = kept->x;
    p.y = kept->y;
  }
  return p;
}

PixelSize window_bound(const std::vector<DesktopArea>& displays) {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (const DesktopArea& d : displays) {
    if (d.w <= 0 || d.h <= 0) continue;
    left = any ? std::min(left, static_cast<long>(d.x)) : d.x;
    top = any ? std::min(top, static_cast<long>(d.y)) : d.y;
    right = any ? std::max(right, static_cast<long>(d.x) + d.w) : static_cast<long>(d.x) + d.w;
    bottom = any ? std::max(bottom, static_cast<long>(d.y) + d.h) : static_cast<long>(d.y) + d.h;
    any = true;
  }
  if (!any) return {kUnknownDesktopBound, kUnknownDesktopBound};
  // Never below the picture at 1x, the window's least size where the desktop allows it.
  auto side = [](long extent, int least) {
    return static_cast<int>(std::clamp<long>(extent, least, kMaxWindowSide));
  };
  return {side(right - left, kUnitWidth), side(bottom - top, unit_height(true))};
}

PictureRect picture_rect(int w, int h, bool keep_aspect, PixelSize bound) {
  const long aw = kUnitWidth, ah = unit_height(keep_aspect);
  long room_w = std::max(1, std::min(w, bound.width));
  long room_h = std::max(1, std::min(h, bound.height));
  PictureRect r;
  if (room_w * ah > room_h * aw) {
    r.h = static_cast<int>(room_h);
    r.w = static_cast<int>(room_h * aw / ah);
  } else {
    r.w = static_cast<int>(room_w);
    r.h = static_cast<int>(room_w * ah / aw);
  }
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

}  // namespace host
