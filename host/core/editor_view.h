// What the editor shows, as every front end sees it: the selected number, the
// 13 values, whether its closing screen is up, and the font it has read.
#pragma once

#include "host/core/parameters.h"

class font;

namespace host {

struct EditorView {
  int selected = 0;
  ParameterValues values{};
  // On the closing screen no number is edited any more.
  bool closing = false;
  // The editor's font once it has read it (null before, and where no front end draws with it).
  const font* loaded_font = nullptr;
  bool operator==(const EditorView&) const = default;
};

}  // namespace host
