/*
 * Rounds both start times on one grid before subtracting, then clamps the difference.
 */
#include "host/export/gif_delays.h"

#include <algorithm>

namespace host {

namespace {

constexpr pc::Picoseconds kCentisecondPs = 10 * pc::kPicosecondsPerMillisecond;

}  // namespace

// Halves round up, so 25 ms after the first start gives 3; earlier times give 0.
std::uint64_t GifDelays::centiseconds_since_first(pc::Picoseconds t) const {
  const pc::Picoseconds elapsed = t > first_start_ps_ ? t - first_start_ps_ : 0;
  return (elapsed + kCentisecondPs / 2) / kCentisecondPs;
}

// Reversed times would wrap the unsigned difference, so they count as 0 and come out as 2.
std::uint64_t GifDelays::between(pc::Picoseconds from_ps, pc::Picoseconds to_ps) const {
  const std::uint64_t a = centiseconds_since_first(from_ps);
  const std::uint64_t b = centiseconds_since_first(to_ps);
  return std::min(std::max(b > a ? b - a : 0, kMinDelayCs), kMaxDelayCs);
}

}  // namespace host
