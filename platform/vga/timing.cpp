/*
 * Works out a frame's bounds in whole picoseconds and the status value at a given time. A frame
 * carries its begin, its end and the rounding error of its begin, so the following one comes from
 * 64-bit sums alone. The status lookup moves its cached frame on that way and stores the piece of
 * the frame around the time asked for.
 */
#include "platform/vga/timing.h"

namespace pc {

FrameTiming FrameTiming::of(std::uint64_t frame) {
  FrameTiming timing;
  timing.frame = frame;
  timing.begin = frame_start(frame);
  timing.end = frame_start(frame + 1);
  // In units of 1/1007 ps. The products are taken in Wide because begin times 1007 outgrows 64
  // bits after about five hours; only the small difference is narrowed.
  timing.error =
      static_cast<std::uint64_t>(static_cast<Wide>(timing.begin) * kLinePeriodDen -
                                 static_cast<Wide>(frame) * kLinesPerFrame * kLinePeriodNumPs);
  return timing;
}

FrameTiming FrameTiming::next() const {
  // 1007 (next begin - begin) = 449 x 32e9 + next error - error.
  constexpr std::uint64_t kFrameNumPs = std::uint64_t{kLinesPerFrame} * kLinePeriodNumPs;
  FrameTiming following;
  following.frame = frame + 1;
  following.begin = end;
  following.error = error + (end - begin) * kLinePeriodDen - kFrameNumPs;
  // Rounds up, less the error already in begin, so errors never add up: from error 0 a frame lasts
  // 14,268,123,139 ps and hands on error 973.
  following.end = end + (kFrameNumPs + kLinePeriodDen - 1 - following.error) / kLinePeriodDen;
  return following;
}

std::uint8_t InputStatus::piece_at(Picoseconds t) const {
  if (!timing_.holds(t)) {
    const FrameTiming following = timing_.next();
    // Time mostly moves on by one frame; a jump back or further ahead is computed afresh.
    timing_ = following.holds(t) ? following : FrameTiming::of(DisplayTiming::frame_of(t));
  }
  const std::uint64_t dots = timing_.dots_at(t);
  const auto line = static_cast<int>(dots / DisplayTiming::kDotsPerLine);
  const auto dot = static_cast<int>(dots % DisplayTiming::kDotsPerLine);
  // The status and the span of the frame it holds for: the active part of a
  // displayed line, its blanking, the lines below the picture before, during
  // and after the retrace.
  constexpr std::uint64_t kLine = DisplayTiming::kDotsPerLine;
  constexpr std::uint64_t kRetrace = DisplayTiming::kRetraceFirstLine;
  const std::uint64_t line_dot = static_cast<std::uint64_t>(line) * kLine;
  std::uint64_t from = 0, until = 0;
  std::uint8_t status = 0;
  if (line < DisplayTiming::kDisplayedLines) {
    const bool active = dot < DisplayTiming::kActiveDots;
    from = line_dot + (active ? 0 : DisplayTiming::kActiveDots);
    until = active ? line_dot + DisplayTiming::kActiveDots : line_dot + kLine;
    status = active ? 0x00 : 0x01;
  } else if (line < DisplayTiming::kRetraceFirstLine) {
    // No line here has an active part, so one piece spans them all.
    from = std::uint64_t{DisplayTiming::kDisplayedLines} * kLine;
    until = kRetrace * kLine;
    status = 0x01;
  } else if (line < DisplayTiming::kRetraceFirstLine + DisplayTiming::kRetraceLines) {
    from = kRetrace * kLine;
    until = (kRetrace + DisplayTiming::kRetraceLines) * kLine;
    // Bit 0 is display disabled, bit 3 vertical retrace.
    status = 0x09;
  } else {
    from = (kRetrace + DisplayTiming::kRetraceLines) * kLine;
    until = DisplayTiming::kDotsPerFrame;
    status = 0x01;
  }
  from_ = timing_.dot_start(from);
  // The frame's own end is the next one's begin, so the last piece leaves no gap.
  until_ = until == DisplayTiming::kDotsPerFrame ? timing_.end : timing_.dot_start(until);
  status_ = status;
  return status;
}

}  // namespace pc
