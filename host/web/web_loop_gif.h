// The page's loop GIF, made by a second instance of the page's program in a
// Worker (host/web/loop_gif_worker.js): the editor runs from the values
// given without a window and as fast as it can, and the frames of one loop
// go to the worker's GIF encoder as the desktop program's
// `--headless --loop --effect-only --export-scale 2 --gif` keeps them: from
// the first frame that shows bobs, the loop's frames (host/export/bob_path.h),
// the editor's column blacked out, every other frame, scaled to 640x480 with
// the frame's colours, a frame that shows what the one before it shows
// merged into that one's delay, the delays as the GIF writer's
// (host/export/gif_delays.h). The run stops after the loop's last frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/export/column_mask.h"
#include "host/export/gif_delays.h"
#include "host/export/scaled_picture.h"
#include "platform/front_end.h"

namespace host {

class WebLoopGif : public pc::FrontEnd {
 public:
  struct Settings {
    std::uint64_t loop_frames = 0;
    std::function<bool(const pc::ScannedFrame&)> loop_starts;
    std::function<ColumnCells()> hidden_column;
    // The monitor's 4:3 at twice the width: 640x480.
    ExportScale scale{.factor = 2};
    // Each image, once its delay is known: width x height colour numbers, row after row,
    // and the palette they are in; `new_palette` when it is not the last image's.
    std::function<void(const std::uint8_t* numbers, int width, int height,
                       const pc::RgbPalette& palette, bool new_palette, std::uint64_t delay_cs)>
        image;
    // After the last image.
    std::function<void()> done;
  };

  explicit WebLoopGif(Settings settings);

  void frame_finished(pc::Machine& machine, std::uint64_t frame,
                      const pc::ScannedFrame& scanned) override;

 private:
  // The held image goes out, held `delay_cs`, in images of at most one delay block each.
  void send_held(std::uint64_t delay_cs);
  void hold(const ScaledPicture& picture, pc::Picoseconds start_ps);

  Settings settings_;
  ColumnMask column_mask_;
  ScaledPicture picture_;
  std::optional<std::uint64_t> first_frame_;
  GifDelays delays_;
  // The kept picture's colour numbers, made in the buffer the held picture had before.
  std::vector<std::uint8_t> numbers_;
  // The last kept picture, not yet sent: its numbers, palette and start.
  bool have_held_ = false;
  std::vector<std::uint8_t> held_numbers_;
  pc::RgbPalette held_palette_{};
  pc::Picoseconds held_start_ps_ = 0;
  std::uint64_t held_cs_ = 0;
  bool palette_sent_ = false;
  pc::RgbPalette sent_palette_{};
  bool finished_ = false;
};

}  // namespace host
