/*
 * Turns the requested scale, the remembered window and the desktop's extent into an opening size,
 * position and fullscreen flag. The size is settled first, because a remembered position is kept
 * only if a window of that size lies wholly on the desktop. With no known usable area, sizes go
 * unchecked; with no known desktop, no position is set.
 */
#include "host/window_placement.h"

#include <algorithm>

namespace host {

namespace {

constexpr int kUnitWidth = 320;

int unit_height(bool keep_aspect) {
  return keep_aspect ? 240 : 200;
}

struct Size {
  int width, height;
};

// The largest whole multiple of the picture within w x h or, below one, the
// largest rectangle of its shape.
Size fit(int w, int h, bool keep_aspect) {
  const int uh = unit_height(keep_aspect);
  int n = std::min(w / kUnitWidth, h / uh);
  if (n >= 1) return {kUnitWidth * n, uh * n};
  // Cross-multiplying compares the shapes without division: 300 x 100 at 4:3 gives 72000 > 32000,
  // so height limits and the result is 133 x 100.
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
  // The allowance can cost a whole multiple: on 1280 x 720 at 4:3, 688 rows hold two pictures, not
  // three, giving 640 x 480. Heights up to 64 are used whole.
  int room = r.usable->h > 2 * kTitleBarAllowance ? r.usable->h - kTitleBarAllowance : r.usable->h;
  return fit(r.usable->w, room, r.keep_aspect);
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
  // A scale overrides the remembered size; a remembered size too large in either direction is
  // dropped, not shrunk.
  if (r.scale) {
    size = scaled_size(r, p.notice);
  } else if (kept &&
             (!known(r.usable) || (kept->width <= r.usable->w && kept->height <= r.usable->h))) {
    size = {kept->width, kept->height};
  } else {
    size = default_size(r);
  }
  p.width = size.width;
  p.height = size.height;
  p.fullscreen = r.fullscreen || (!r.scale && kept && kept->fullscreen);
  if (kept && kept->x && kept->y && known(r.desktop) &&
      lies_on(*r.desktop, *kept->x, *kept->y, p.width, p.height)) {
    p.x = kept->x;
    p.y = kept->y;
  }
  return p;
}

}  // namespace host
