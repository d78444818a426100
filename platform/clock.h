// The machine's virtual clock.
//
// Virtual time is one 64-bit count of picoseconds since power-on, shared by
// every device. Timer times are computed from exact rates and absolute
// counts (n periods after an origin, in 128-bit arithmetic), never by adding
// rounded periods, so no device drifts against another over hours of run.
#pragma once

#include <cstdint>

namespace pc {

using Picoseconds = std::uint64_t;

inline constexpr Picoseconds kNever = ~Picoseconds{0};  // the latest time there is
inline constexpr Picoseconds kPicosecondsPerSecond = 1'000'000'000'000ULL;
inline constexpr Picoseconds kPicosecondsPerMillisecond = 1'000'000'000ULL;
inline constexpr Picoseconds kPicosecondsPerMicrosecond = 1'000'000ULL;

__extension__ using Wide = unsigned __int128;

// Time of the n-th period after `origin` for a period of num/den picoseconds,
// rounded up to the first whole picosecond at or after the exact instant, so
// that periods_in() of the result counts the n-th period as begun.
constexpr Picoseconds time_after_periods(Picoseconds origin, std::uint64_t n, std::uint64_t num,
                                         std::uint64_t den) {
  return origin + static_cast<Picoseconds>((static_cast<Wide>(n) * num + den - 1) / den);
}

// Number of whole periods of num/den picoseconds that fit in `elapsed`.
constexpr std::uint64_t periods_in(Picoseconds elapsed, std::uint64_t num, std::uint64_t den) {
  return static_cast<std::uint64_t>(static_cast<Wide>(elapsed) * den / num);
}

class VirtualClock {
 public:
  Picoseconds now() const { return now_ps_; }
  // Time only moves forward.
  void advance_to(Picoseconds t) {
    if (t > now_ps_) now_ps_ = t;
  }
  void pass(Picoseconds duration) { now_ps_ += duration; }

 private:
  Picoseconds now_ps_ = 0;
};

}  // namespace pc
