#include "host/core/editor_watch.h"

#include "lib/STD.h"

namespace host {

EditorView EditorWatch::now() {
  // The editor's frame loop waits for every retrace and clears the retrace count; two
  // retraces counted at a frame's end, after an Escape, mean that the loop has ended and the
  // closing screen is up. It stays up to the end (the count itself wraps at 256).
  closing_ = closing_ || (blEscape_Pressed && bRetrace_Count >= 2);
  EditorView shown;
  shown.selected = bCur_Var;
  for (int i = 0; i < kParameterCount; ++i) shown.values[i] = iBobs_Values[i];
  shown.closing = closing_;
  return shown;
}

}  // namespace host
