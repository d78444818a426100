// Recording a run as an animated GIF that plays at the display's speed.
//
// Browsers play GIF frame delays below 2 centiseconds as 10, so a 70 Hz run
// cannot be stored frame for frame. Every other frame is kept (35 Hz) and each
// kept frame is held until the next one is due: its delay is the difference
// of the two frames' start times, each rounded to whole centiseconds from the
// first frame, so the delays (2 and 3) add up to the run's virtual time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/vga.h"

struct GifFileType;

namespace host {

class GifWriter {
 public:
  // Creates the file; on failure returns null with the reason in `error`.
  static std::unique_ptr<GifWriter> create(const std::string& path, std::string& error);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The picture of a frame that started at `start_ps`; every other frame is kept.
  void add_frame(std::uint64_t frame, pc::Picoseconds start_ps, const pc::Picture& picture);
  // Whether add_frame keeps `frame`: the first frame and every other one after
  // it, so that a caller can leave the others' pictures unmade.
  bool keeps(std::uint64_t frame) const { return !have_first_ || (frame - first_frame_) % 2 == 0; }
  // Writes the last kept frame, held until `end_ps`, and closes the file.
  // False if any write failed.
  bool finish(pc::Picoseconds end_ps);

  // False once a write has failed.
  bool ok() const { return ok_; }
  std::size_t frames_written() const { return frames_written_; }

 private:
  explicit GifWriter(GifFileType* gif) : gif_(gif) {}
  void write_pending(pc::Picoseconds next_start_ps);
  std::uint64_t centiseconds_since_first(pc::Picoseconds t) const;

  GifFileType* gif_ = nullptr;
  bool ok_ = true;
  bool have_first_ = false;
  std::uint64_t first_frame_ = 0;
  pc::Picoseconds first_start_ps_ = 0;
  bool have_pending_ = false;
  pc::Picoseconds pending_start_ps_ = 0;
  std::vector<std::uint8_t> pending_pixels_;
  std::vector<std::uint32_t> pending_colours_;
  std::size_t frames_written_ = 0;
};

}  // namespace host
