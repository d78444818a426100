// The web page front end (Emscripten): shows the picture on the page's
// <canvas id="screen">, keeps virtual time to the browser's clock
// (performance.now()) and reports physical keys (KeyboardEvent.code) to the
// emulated keyboard. Emscripten types stay inside the .cpp file.
//
// The editor's loop blocks as it would on DOS; the page gets its turns
// through Asyncify: when the machine is ahead of real time (or has run long
// enough while behind), frame_finished suspends the whole call stack until the
// browser's next animation frame, draws the latest picture there and carries
// on. One thread, no SharedArrayBuffer, so any static file server serves it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/frame_pacer.h"
#include "platform/front_end.h"
#include "platform/keyboard.h"
#include "platform/vga/scanned_frame.h"

namespace host {

class WebFrontEnd : public pc::FrontEnd {
 public:
  struct Settings {
    // The page's title, asked for after every frame.
    std::function<std::string()> title;
  };

  explicit WebFrontEnd(Settings settings);
  ~WebFrontEnd() override;
  WebFrontEnd(const WebFrontEnd&) = delete;
  WebFrontEnd& operator=(const WebFrontEnd&) = delete;

  void frame_started(pc::Machine& machine, std::uint64_t frame) override;
  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override;

  // A key went down or up on the page. Returns true when the browser's own
  // action for it is to be prevented (scrolling, focus moves, Ctrl+F5's reload).
  bool key_event(std::string_view code, bool down, bool repeat, bool alt, bool ctrl, bool meta);
  // The page lost the focus: keys held now would never see their release.
  void focus_lost() { key_changes_.push_back({KeyChange::kReleaseAll, {}}); }
  void save_screenshot();
  void toggle_fullscreen();

 private:
  struct KeyChange {
    enum Kind { kDown, kUp, kReleaseAll } kind;
    pc::PcKey key;
  };

  void take_picture(const pc::Picture& picture);
  void update_canvas_size();
  void pass_keys_on(pc::Machine& machine);

  Settings settings_;
  // The picture as the canvas takes it: 320 x 200, bytes R, G, B, A.
  std::vector<std::uint8_t> rgba_;
  FramePacer pacer_;
  std::string title_;
  // What the page's key callbacks saw, in order, for the machine's next frame start or wake.
  std::vector<KeyChange> key_changes_;
  // Keys whose down the page kept for itself (Alt+Enter, Ctrl+F5): their up stays too.
  std::vector<std::string> swallowed_;
  int canvas_width_ = 0, canvas_height_ = 0;
  int screenshots_ = 0;
};

}  // namespace host
