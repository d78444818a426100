/*
 * Writes the animation through giflib one frame behind its input: a kept frame's delay is known
 * only when the next kept frame starts, so add_frame holds it as colour indices with its own
 * palette, after write_pending has emitted the one held before. finish writes the last held frame
 * and closes the file; the destructor calls it if nobody did. A failed write clears ok_, after
 * which frames are still taken but not written.
 */
#include "host/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace host {

namespace {

constexpr pc::Picoseconds kCentisecondPs = 10 * pc::kPicosecondsPerMillisecond;
// A delay below 2 cs would be played as 10 cs by browsers.
constexpr std::uint64_t kMinDelayCs = 2;

bool put_loop_forever(GifFileType* gif) {
  static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

std::unique_ptr<GifWriter> GifWriter::create(const std::string& path, std::string& error) {
  // Opened here rather than by giflib, which would make the file readable by its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  int code = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &code);
  if (gif == nullptr) {
    ::close(fd);
    error = "cannot create " + path + ": " + GifErrorString(code);
    return nullptr;
  }
  // Selects GIF89a, which the extensions need; it must precede the screen descriptor, which goes
  // out with the version.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, pc::Picture::kWidth, pc::Picture::kRows, 8, 0, nullptr) != GIF_OK ||
      !put_loop_forever(gif)) {
    // The message is built before closing, which releases gif.
    error = "cannot write " + path + ": " + GifErrorString(gif->Error);
    EGifCloseFile(gif, &code);
    return nullptr;
  }
  return std::unique_ptr<GifWriter>(new GifWriter(gif));
}

GifWriter::~GifWriter() {
  // With no later frame to end it, a pending frame is held for two display periods, the usual
  // distance between kept frames.
  if (gif_ != nullptr)
    finish(have_pending_ ? pending_start_ps_ + 2 * pc::Vga::kFramePeriodApproxPs : 0);
}

std::uint64_t GifWriter::centiseconds_since_first(pc::Picoseconds t) const {
  pc::Picoseconds elapsed = t > first_start_ps_ ? t - first_start_ps_ : 0;
  // Rounds to the nearest centisecond: 28.6 ms gives 3 and 114.2 ms gives 11. Times before the
  // first frame count as 0.
  return (elapsed + kCentisecondPs / 2) / kCentisecondPs;
}

void GifWriter::add_frame(std::uint64_t frame, pc::Picoseconds start_ps,
                          const pc::Picture& picture) {
  if (gif_ == nullptr) return;
  if (!keeps(frame)) return;
  if (!have_first_) {
    have_first_ = true;
    first_frame_ = frame;
    first_start_ps_ = start_ps;
  }
  // Must come before the code below reuses the pending buffers.
  if (have_pending_) write_pending(start_ps);

  // Index the picture by its own colours: a frame shows at most the DAC's 256,
  // unless the palette changed while it was scanned; then the colours are
  // reduced to 3-3-2 bits.
  pending_pixels_.resize(static_cast<std::size_t>(pc::Picture::kWidth) * pc::Picture::kRows);
  pending_colours_.clear();
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  bool reduced = false;
  // No 0x00RRGGBB pixel equals this, so the first pixel is looked up. After that, runs of one
  // colour skip the map.
  std::uint32_t last_colour = 0xFFFFFFFF;
  std::uint8_t last_index = 0;
  for (int y = 0; y < pc::Picture::kRows && !reduced; ++y) {
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      std::uint32_t c = picture.at(x, y);
      if (c != last_colour) {
        auto it = index.find(c);
        if (it == index.end()) {
          // A 257th colour does not fit an 8-bit index; both loops end and the picture is indexed
          // again below.
          if (pending_colours_.size() == 256) {
            reduced = true;
            break;
          }
          it = index.emplace(c, static_cast<std::uint8_t>(pending_colours_.size())).first;
          pending_colours_.push_back(c);
        }
        last_colour = c;
        last_index = it->second;
      }
      pending_pixels_[static_cast<std::size_t>(y) * pc::Picture::kWidth + x] = last_index;
    }
  }
  if (reduced) {
    pending_colours_.clear();
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
      pending_colours_.push_back(r << 16 | g << 8 | b);
    }
    for (int y = 0; y < pc::Picture::kRows; ++y) {
      for (int x = 0; x < pc::Picture::kWidth; ++x) {
        std::uint32_t c = picture.at(x, y);
        // Keeps the top 3, 3 and 2 bits: 0xC08040 becomes 0xD1, whose palette entry above is 218,
        // 145, 85.
        pending_pixels_[static_cast<std::size_t>(y) * pc::Picture::kWidth + x] =
            static_cast<std::uint8_t>((c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 0x03));
      }
    }
  }
  have_pending_ = true;
  pending_start_ps_ = start_ps;
}

void GifWriter::write_pending(pc::Picoseconds next_start_ps) {
  std::uint64_t from = centiseconds_since_first(pending_start_ps_);
  std::uint64_t to = centiseconds_since_first(next_start_ps);
  std::uint64_t delay = std::max(to > from ? to - from : 0, kMinDelayCs);
  // The delay field of a GIF has 16 bits.
  delay = std::min<std::uint64_t>(delay, 0xFFFF);
  // Cleared even after a failure, so that the next frame can take the place of this one.
  have_pending_ = false;
  if (!ok_) return;

  int colours = 2;  // a GIF colour map has a power of two entries
  while (colours < static_cast<int>(pending_colours_.size())) colours *= 2;
  ColorMapObject* map = GifMakeMapObject(colours, nullptr);
  if (map == nullptr) {
    ok_ = false;
    return;
  }
  // Five colours get a map of eight, the spare entries black.
  for (int i = 0; i < colours; ++i) {
    std::uint32_t c = i < static_cast<int>(pending_colours_.size()) ? pending_colours_[i] : 0;
    map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                      static_cast<GifByteType>(c)};
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = static_cast<int>(delay);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // The control block applies to the image that follows it, so it goes first.
  ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
        EGifPutImageDesc(gif_, 0, 0, pc::Picture::kWidth, pc::Picture::kRows, false, map) == GIF_OK;
  for (int y = 0; ok_ && y < pc::Picture::kRows; ++y)
    ok_ = EGifPutLine(gif_, &pending_pixels_[static_cast<std::size_t>(y) * pc::Picture::kWidth],
                      pc::Picture::kWidth) == GIF_OK;
  GifFreeMapObject(map);
  if (ok_) ++frames_written_;
}

bool GifWriter::finish(pc::Picoseconds end_ps) {
  if (gif_ == nullptr) return ok_;
  // An end before the frame's start counts as the start, which gives the minimum delay.
  if (have_pending_) write_pending(std::max(end_ps, pending_start_ps_));
  int code = 0;
  if (EGifCloseFile(gif_, &code) != GIF_OK) ok_ = false;
  // Marks the file closed, so a second finish or the destructor does not close it again.
  gif_ = nullptr;
  return ok_;
}

}  // namespace host
