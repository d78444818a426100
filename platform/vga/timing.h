// The VGA's frame timing and its input status register (port 3DAh).
//
// Timing is mode 13h's, which neither unchaining nor text mode changes:
// 25.175 MHz dot clock, 800 dots a line (31.778 us), 449 lines a frame
// (70.086 Hz); lines 0 to 399 are displayed, vertical retrace is on lines 412
// and 413. Input status bit 3 is set during the vertical retrace, bit 0
// whenever the display is not active (from dot 640 of each line, and lines 400
// to 448).
//
// Every time is exact: line n since power-on starts at n x 32,000,000,000 /
// 1007 ps rounded up to a whole picosecond, and a dot, a line or a frame is
// found from the absolute count, never by adding rounded periods.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pc {

// The numbers of the frame and the start times of its lines.
struct DisplayTiming {
  static constexpr int kDotsPerLine = 800;
  static constexpr int kActiveDots = 640;
  static constexpr int kLinesPerFrame = 449;
  static constexpr int kDisplayedLines = 400;
  static constexpr int kRetraceFirstLine = 412;
  static constexpr int kRetraceLines = 2;
  // One line is 800 / 25,175,000 s = 32,000,000,000 / 1007 ps exactly.
  static constexpr std::uint64_t kLinePeriodNumPs = 32'000'000'000ULL;
  static constexpr std::uint64_t kLinePeriodDen = 1007;
  static constexpr std::uint64_t kDotsPerFrame =
      static_cast<std::uint64_t>(kDotsPerLine) * kLinesPerFrame;
  // One dot is 1e12 / 25,175,000 = 40,000,000 / 1007 ps.
  static constexpr std::uint64_t kDotPeriodNumPs = kLinePeriodNumPs / kDotsPerLine;

  static constexpr Picoseconds line_start(std::uint64_t absolute_line) {
    return time_after_periods(0, absolute_line, kLinePeriodNumPs, kLinePeriodDen);
  }
  static constexpr Picoseconds frame_start(std::uint64_t frame) {
    return line_start(frame * kLinesPerFrame);
  }
  static constexpr Picoseconds kFramePeriodApproxPs =
      kLinesPerFrame * kLinePeriodNumPs / kLinePeriodDen;
  // The frame that time t falls in.
  static std::uint64_t frame_of(Picoseconds t) {
    return periods_in(t, kDotPeriodNumPs, kLinePeriodDen) / kDotsPerFrame;
  }
};

// Exact times within one frame in 64-bit arithmetic. Frame f starts at
// `begin` = line_start(449 f), the exact instant rounded up; `error` =
// 1007 begin - 449 f x 32e9 (0 to 1006) carries that rounding, so that dot
// and line times within the frame come from the same rational periods as
// line_start() without its 128-bit division.
struct FrameTiming : DisplayTiming {
  std::uint64_t frame = 0;
  Picoseconds begin = 0;
  Picoseconds end = 0;  // the next frame's begin
  std::uint64_t error = 0;

  static FrameTiming of(std::uint64_t frame);
  // The frame after this one, in 64-bit arithmetic.
  FrameTiming next() const;
  bool holds(Picoseconds t) const { return t >= begin && t < end; }
  // Dots of the frame begun by t, which the frame holds.
  std::uint64_t dots_at(Picoseconds t) const {
    return ((t - begin) * kLinePeriodDen + error) / kDotPeriodNumPs;
  }
  // The first picosecond of dot `dot` of the frame.
  Picoseconds dot_start(std::uint64_t dot) const {
    return begin + (dot * kDotPeriodNumPs + kLinePeriodDen - 1 - error) / kLinePeriodDen;
  }
  Picoseconds line_start(int line) const {
    return dot_start(static_cast<std::uint64_t>(line) * kDotsPerLine);
  }
};

// Bits 3 and 0 of input status register 1 at any time. The status holds
// between its edges: a read within the span of the last one takes it as it
// is, only a read past its edges works it out.
class InputStatus {
 public:
  std::uint8_t at(Picoseconds t) const {
    if (t >= from_ && t < until_) return status_;
    return piece_at(t);
  }

 private:
  // Works out the status at t and the span it holds for; out of line, so
  // that a read within the span stays a few instructions.
  [[gnu::noinline]] std::uint8_t piece_at(Picoseconds t) const;

  // The frame of the last read past an edge: reads come in time order, so the
  // next one is usually in it or the frame after.
  mutable FrameTiming timing_ = FrameTiming::of(0);
  mutable Picoseconds from_ = 0;
  mutable Picoseconds until_ = 0;
  mutable std::uint8_t status_ = 0;
};

}  // namespace pc
