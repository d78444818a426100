// Where and how large the window opens, from the options, the settings kept
// from the last run and the desktop:
//  - --scale N: N times 320 x 240 (320 x 200 with square pixels), in a window;
//    if that does not fit the desktop, the largest multiple that does, and a
//    notice says so;
//  - otherwise the size kept from last time, if it fits the desktop;
//  - otherwise the largest whole multiple that fits the desktop with room for
//    a title bar, or on a desktop smaller than one picture the largest
//    rectangle of its shape;
//  - fullscreen with --fullscreen, or without --scale as it was last time;
//  - at the position kept from last time if the window lies on the desktop
//    there, else centred;
//  - never smaller than the picture at 1x (or, on a desktop too small for
//    that, the default size), whatever the kept settings say; never larger
//    than all the displays together, whatever another client asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/window_config.h"

namespace host {

struct DesktopArea {
  int x = 0, y = 0, w = 0, h = 0;
};

struct PlacementRequest {
  std::optional<int> scale;
  bool fullscreen = false;
  bool keep_aspect = true;
  std::optional<WindowConfig> remembered;
  // What the desktop offers windows (less panels), and its whole extent; unknown: none.
  std::optional<DesktopArea> usable;
  std::optional<DesktopArea> desktop;
};

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Placement {
  int width = 0, height = 0;
  // The smallest size the window is to be made.
  int min_width = 0, min_height = 0;
  std::optional<int> x, y;  // none: centred
  bool fullscreen = false;
  // Said on the standard error when not empty: a --scale too large for the desktop.
  std::string notice;
};

// Room left above a window for its title bar when the default size is chosen.
inline constexpr int kTitleBarAllowance = 32;

Placement place_window(const PlacementRequest& request);

// The largest the window and the picture in it are made: the extent of all
// the displays together (what any screen can show), or, with none known,
// kUnknownDesktopBound a side. Another client may make the window larger
// (xdotool windowsize 16000 16000): the front end takes it back to this, and
// draws no picture larger, so that its memory stays that of a screen.
inline constexpr int kUnknownDesktopBound = 8192;
PixelSize window_bound(const std::vector<DesktopArea>& displays);

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// The picture in a w x h area: the largest rectangle of its shape (4:3, or
// 8:5 with square pixels) that fits there and within `bound`, centred; at
// least 1 x 1.
PictureRect picture_rect(int w, int h, bool keep_aspect, PixelSize bound);

}  // namespace host
