// What the editor shows, read from its globals once a frame for a front end:
// the selected number, the 13 values, and whether its closing screen is up.
#pragma once

#include "host/core/parameters.h"

namespace host {

struct EditorShows {
  int selected = 0;
  ParameterValues values{};
  // On the closing screen no number is edited any more.
  bool closing = false;
  bool operator==(const EditorShows&) const = default;
};

class EditorWatch {
 public:
  // Asked at the end of a frame.
  EditorShows now();

 private:
  bool closing_ = false;
};

}  // namespace host
