// The times a GIF holds its kept frames, in centiseconds, from the frames'
// start times: each start is rounded to whole centiseconds from the first
// kept frame's, and a delay is the difference of two such starts, so that
// the delays add up to the run's virtual time. No delay is below 2 cs,
// which browsers would play as 10. Kept apart from the GIF writer so that
// an encoder other than giflib's (the page's) holds its frames the same.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace host {

class GifDelays {
 public:
  static constexpr std::uint64_t kMinDelayCs = 2;
  // The longest delay one graphic control block holds.
  static constexpr std::uint64_t kMaxDelayCs = 0xFFFF;

  // Times measured from the first kept frame's start.
  explicit GifDelays(pc::Picoseconds first_start_ps = 0) : first_start_ps_(first_start_ps) {}

  // The time from the frame that started at `from_ps` to the one that starts at `to_ps`,
  // at least kMinDelayCs and at most kMaxDelayCs.
  std::uint64_t between(pc::Picoseconds from_ps, pc::Picoseconds to_ps) const;

 private:
  std::uint64_t centiseconds_since_first(pc::Picoseconds t) const;

  pc::Picoseconds first_start_ps_;
};

}  // namespace host
