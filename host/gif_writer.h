// Recording a run as an animated GIF that plays at the display's speed.
//
// Browsers play GIF frame delays below 2 centiseconds as 10, so a 70 Hz run
// cannot be stored frame for frame. Every other frame is kept (35 Hz) and each
// kept frame is held until the next one is due: its delay is the difference
// of the two frames' start times, each rounded to whole centiseconds from the
// first frame, so the delays (2 and 3) add up to the run's virtual time.
//
// The GIF is written beside its destination and renamed into place by
// finish() once complete: until then an existing file keeps its contents,
// and a writer destroyed without finish() leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "platform/clock.h"
#include "platform/vga.h"

struct GifFileType;

namespace host {

class GifWriter {
 public:
  // Starts the file beside `path`; on failure returns null with the reason,
  // naming the file, in `error`.
  static std::unique_ptr<GifWriter> create(const std::string& path, std::string& error);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The picture of a frame that started at `start_ps`; every other frame is kept.
  void add_frame(std::uint64_t frame, pc::Picoseconds start_ps, const pc::Picture& picture);
  // Writes the last kept frame, held until `end_ps`, closes the file and
  // puts it in place of `path`. False if any write failed: then `path` is as
  // it was and nothing is left beside it.
  bool finish(pc::Picoseconds end_ps);

  // False once a write has failed.
  bool ok() const { return ok_; }
  // The destination, as given to create().
  const std::string& path() const { return file_->destination(); }
  // Why the first failed write failed, naming the file; empty while ok().
  const std::string& error() const { return error_; }
  std::size_t frames_written() const { return frames_written_; }

 private:
  explicit GifWriter(std::unique_ptr<AtomicFile> file) : file_(std::move(file)) {}
  static int output(GifFileType* gif, const unsigned char* bytes, int size);
  bool flush();
  void fail(const std::string& reason);
  void write_pending(pc::Picoseconds next_start_ps);
  std::uint64_t centiseconds_since_first(pc::Picoseconds t) const;

  std::unique_ptr<AtomicFile> file_;
  GifFileType* gif_ = nullptr;
  // Encoded bytes not yet written: the file is written in large blocks.
  std::vector<unsigned char> buffer_;
  bool ok_ = true;
  std::string error_;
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
