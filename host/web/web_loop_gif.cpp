/*
 * Turns one loop of the emulated display into GIF images, holding each picture back until the time
 * it stays on screen is known. frame_finished waits for the loop's start and takes every other
 * frame; hold either lengthens the held picture's delay or sends it and keeps the new one. The
 * loop's last frame flushes what is still held, then asks the machine to stop.
 */
#include "host/web/web_loop_gif.h"

#include <algorithm>
#include <utility>

#include "host/export/reduced_colours.h"
#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace host {

WebLoopGif::WebLoopGif(Settings settings)
    : settings_(std::move(settings)), picture_(settings_.scale) {}

void WebLoopGif::frame_finished(pc::Machine& machine, std::uint64_t frame,
                                const pc::ScannedFrame& scanned) {
  if (finished_) return;
  if (!first_frame_) {
    if (settings_.loop_starts && !settings_.loop_starts(scanned)) return;
    first_frame_ = frame;
    delays_ = GifDelays(pc::Vga::frame_start(frame));
  }
  const std::uint64_t end = *first_frame_ + settings_.loop_frames;
  // Counted from the loop's start, so its opening frame is kept whatever its number: 4 frames from
  // 11 keep 11 and 13.
  if ((frame - *first_frame_) % 2 == 0) {
    const pc::ScannedFrame& shown =
        settings_.hidden_column ? column_mask_.apply(scanned, settings_.hidden_column()) : scanned;
    picture_.take(shown);
    hold(picture_, pc::Vga::frame_start(frame));
  }
  if (frame + 1 >= end) {
    // The end is the start of the frame after the loop, so a skipped last frame's time counts too.
    held_cs_ += delays_.between(held_start_ps_, pc::Vga::frame_start(end));
    send_held(held_cs_);
    finished_ = true;
    if (settings_.done) settings_.done();
    machine.request_stop();
  }
}

void WebLoopGif::hold(const ScaledPicture& picture, pc::Picoseconds start_ps) {
  const std::size_t size = static_cast<std::size_t>(picture.width()) * picture.height();
  numbers_.resize(size);
  pc::RgbPalette palette;
  if (picture.numbered()) {
    std::copy_n(picture.numbers(), size, numbers_.begin());
    palette = picture.palette();
  } else {
    palette = reduced_palette();
    std::transform(picture.pixels(), picture.pixels() + size, numbers_.begin(), reduced_number);
  }
  if (have_held_) {
    // Added before the comparison, so a repeated picture's time accumulates in the held delay.
    held_cs_ += delays_.between(held_start_ps_, start_ps);
    held_start_ps_ = start_ps;
    if (numbers_ == held_numbers_ && palette == held_palette_) return;  // held longer
    send_held(held_cs_);
  }
  have_held_ = true;
  held_numbers_.swap(numbers_);
  held_palette_ = palette;
  held_start_ps_ = start_ps;
  held_cs_ = 0;
}

void WebLoopGif::send_held(std::uint64_t delay_cs) {
  if (!have_held_ || !settings_.image) return;
  // Runs once even for a delay of 0, so the picture still goes out.
  do {
    const std::uint64_t delay = std::min(delay_cs, GifDelays::kMaxDelayCs);
    const bool new_palette = !palette_sent_ || sent_palette_ != held_palette_;
    settings_.image(held_numbers_.data(), picture_.width(), picture_.height(), held_palette_,
                    new_palette, delay);
    palette_sent_ = true;
    sent_palette_ = held_palette_;
    delay_cs -= delay;
  } while (delay_cs > 0);
}

}  // namespace host
