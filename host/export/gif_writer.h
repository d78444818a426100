// Recording a run as an animated GIF that plays at the display's speed.
//
// Browsers play GIF frame delays below 2 centiseconds as 10, so a 70 Hz run
// cannot be stored frame for frame. Every other frame is kept (35 Hz) and each
// kept frame is held until the next one is due: its delay is the difference
// of the two frames' start times, each rounded to whole centiseconds from the
// first frame, so the delays (2 and 3) add up to the run's virtual time.
//
// The first kept frame is stored whole; each later one as the smallest
// rectangle that holds every pixel it changes, drawn over the picture before
// it, which stays (a change over nearly all of the screen is stored whole). A
// kept frame that shows what the one before it shows is not stored: the one
// before is held that much longer instead. A reader shows the same pictures
// for the same times either way. A picture of
// at most 256 colours keeps them, at every scale (a scaled pixel is one of the
// frame's, host/export/scaled_picture.h); one of more (the palette changed
// while it was scanned) is shown with its colours reduced to 3-3-2 bits. A
// scanned frame in one palette is compared and stored from its colour
// numbers, and what a reader shows is kept as numbers too while the palette
// stays: RGB is made only when the palette changes or a frame has several.
//
// giflib encodes the file; it is written beside its destination and renamed into place by
// finish() once complete: until then an existing file keeps its contents,
// and a writer destroyed without finish() leaves nothing behind.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/atomic_file.h"
#include "host/export/colour_numbering.h"
#include "host/export/scaled_picture.h"
#include "platform/clock.h"
#include "platform/vga/vga.h"

namespace host {

class GifWriter {
 public:
  // Starts the file beside `path`, of pictures at `scale`; on failure returns null with the
  // reason, naming the file, in `error`.
  static std::unique_ptr<GifWriter> create(const std::string& path, std::string& error,
                                           ExportScale scale = {});
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The picture of a frame that started at `start_ps`; every other frame is kept. False once
  // a write has failed, with the reason, naming the file, in `error`: the writer takes no
  // more frames then and its file is given up at finish() or destruction.
  bool add_frame(std::uint64_t frame, pc::Picoseconds start_ps, const pc::Picture& picture,
                 std::string& error);
  // The same for a kept frame as the VGA scanned it: its rows are taken from its colour
  // indices, turning into RGB only the rows and columns that changed since the last kept one.
  bool add_frame(std::uint64_t frame, pc::Picoseconds start_ps, const pc::ScannedFrame& scanned,
                 std::string& error);
  // Whether add_frame keeps `frame`: the first frame and every other one after
  // it, so that a caller can leave the others' pictures unmade.
  bool keeps(std::uint64_t frame) const { return !have_first_ || (frame - first_frame_) % 2 == 0; }
  // Writes the last kept frame, held until `end_ps`, closes the file and
  // puts it in place of `path`. False if any write failed, with the reason of
  // the first in `error`: then `path` is as it was and nothing is left beside it.
  bool finish(pc::Picoseconds end_ps, std::string& error);

  // The destination, as given to create().
  const std::string& path() const { return file_->destination(); }
  // Images written so far.
  std::size_t frames_written() const { return frames_written_; }

 private:
  struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;  // width 0: nothing
  };
  // The pixels to store, `stride` pixels from one row to the next: pixels 0x00RRGGBB, or
  // colour numbers in `palette` when `numbers` is set.
  struct Rows {
    const std::uint32_t* pixels = nullptr;
    int stride = 0;
    const std::uint8_t* numbers = nullptr;
    const pc::RgbPalette* palette = nullptr;
    const std::uint32_t* row(int y) const {
      return pixels + static_cast<std::ptrdiff_t>(y) * stride;
    }
    const std::uint8_t* numbers_row(int y) const {
      return numbers + static_cast<std::ptrdiff_t>(y) * stride;
    }
  };
  GifWriter(std::unique_ptr<AtomicFile> file, ExportScale scale);
  Rectangle screen() const { return {0, 0, width_, height_}; }
  // giflib's output function: gathers the encoded bytes for the file.
  static int output(GifFileType* gif, const GifByteType* bytes, int size);
  bool flush();
  void fail(const std::string& reason);
  std::uint64_t centiseconds_since_first(pc::Picoseconds t) const;
  std::uint64_t delay_between(pc::Picoseconds from, pc::Picoseconds to) const;

  // `changed_since`, if given, marks the rows and columns that may differ from the last
  // kept frame.
  void add_rows(std::uint64_t frame, pc::Picoseconds start_ps, Rows rows,
                const ChangedArea* changed_since);
  Rectangle prepare(Rows& rows, const ChangedArea* changed_since);
  // The smallest rectangle that holds every pixel of `rows` that differs from shown_;
  // `hint`, if given, marks every row and the band of columns that may differ.
  Rectangle changed_rectangle(const Rows& rows, const ChangedArea* hint) const;
  Rectangle stored_rectangle(const Rectangle& changed) const;
  void number_rectangle(const Rows& rows, const Rectangle& r);
  // Numbers every colour of a picture of colour numbers into known_colours_.
  void know_colours(const Rows& rows);
  void show(const Rows& rows, const Rectangle& r);
  // Whether `rows` are colour numbers in the palette that shown_numbers_ are in.
  bool in_shown_palette(const Rows& rows) const;
  // What is shown, as pixels 0x00RRGGBB in shown_.
  void show_as_rgb();
  // What is shown, as numbers in the palette of `rows` if all its colours are there.
  void try_numbering_shown(const Rows& rows);
  std::uint32_t shown_colour(std::size_t i) const {
    return shown_numbered_ ? shown_palette_[shown_numbers_[i]] : shown_[i];
  }
  void hold(const Rectangle& r);
  bool put_image(const Rectangle& r, const std::vector<std::uint32_t>& colours,
                 const std::uint8_t* numbers);
  void write_held(std::uint64_t delay_cs);

  std::unique_ptr<AtomicFile> file_;
  // The size of the pictures stored.
  int width_, height_;
  GifFileType* gif_ = nullptr;  // null once finished
  // Bytes not yet written: the file is written in large blocks.
  std::vector<std::uint8_t> buffer_;
  // False once a write has failed; `error_` says why.
  bool ok_ = true;
  std::string error_;

  bool have_first_ = false;
  std::uint64_t first_frame_ = 0;
  pc::Picoseconds first_start_ps_ = 0;

  // What a reader shows once the held image is drawn, unless `shown_numbered_`: width_ x
  // height_ pixels, each the picture's own or a reduced colour. If `shown_exact_`, they are the
  // picture's own, and `known_colours_` holds every colour among them (and
  // maybe more).
  std::vector<std::uint32_t> shown_;
  bool shown_exact_ = false;
  // While a run keeps one palette, what is shown is kept as colour numbers in it instead,
  // each the first index of its colour, as scanned frames come: then changes are found
  // and shown comparing numbers. The last palette in which what was shown could not be
  // numbered, so that it is not tried again.
  bool shown_numbered_ = false;
  std::vector<std::uint8_t> shown_numbers_;
  pc::RgbPalette shown_palette_{};
  bool numbering_failed_ = false;
  pc::RgbPalette failed_palette_{};
  ColourNumbering known_colours_;
  // A picture of more than 256 colours, reduced.
  std::vector<std::uint32_t> reduced_;
  // The kept frame not yet written, as its rectangle, colours and colour
  // numbers, the delays of the frames it stands for, and when the last of
  // them started.
  bool have_held_ = false;
  Rectangle held_rectangle_;
  std::vector<std::uint32_t> held_colours_;
  std::vector<std::uint8_t> held_numbers_;
  std::uint64_t held_cs_ = 0;
  pc::Picoseconds held_last_start_ps_ = 0;

  ColourNumbering numbering_;
  std::vector<std::uint8_t> numbers_;
  std::size_t frames_written_ = 0;
  // The kept frames' pictures at the size stored, when they come as scanned frames (or are
  // scaled): colour numbers when in one palette. Whether the last kept frame came as a
  // scanned frame.
  ScaledPicture picture_;
  bool rows_follow_frames_ = false;
};

}  // namespace host
