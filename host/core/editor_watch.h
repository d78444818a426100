// What the editor shows, read from its globals once a frame for a front end.
#pragma once

#include "host/core/editor_view.h"

namespace host {

class EditorWatch {
 public:
  // Asked at the end of a frame.
  // The font stays null: the program that holds the editor's font adds it.
  EditorView now();

 private:
  bool closing_ = false;
};

}  // namespace host
