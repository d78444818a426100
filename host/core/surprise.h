// "Surprise me": 13 values drawn to look good, for a short loop.
//
//   number of bobs   20 to 80
//   starts           each 0 to 359
//   spacings         each from -5 to 5 degrees (a negative one kept as 360
//                    less it), not both of an axis 0: neighbouring bobs stay
//                    within 9 pixels across and 8 down, so the chain is one
//                    smooth line rather than scattered dots
//   speeds           each an even number from -8 to 8 (kept as above), not
//                    both of an axis 0: every term comes round in a divisor
//                    of 180 frames, so the motion loops within 180 frames
//
// The draws come from a 64-bit Mersenne Twister, whose outputs the C++
// standard fixes, mapped to each range by this code rather than by the
// standard library's distributions, whose results differ between libraries:
// a seed gives the same draws on every build, the page's included.
#pragma once

#include <cstdint>
#include <random>

#include "host/core/parameters.h"

namespace host {

inline constexpr int kSurpriseLeastBobs = 20;
inline constexpr int kSurpriseMostBobs = 80;
inline constexpr int kSurpriseWidestSpacing = 5;
inline constexpr int kSurpriseFastestSpeed = 8;

class SurpriseDraws {
 public:
  // The same seed, the same draws in the same order.
  explicit SurpriseDraws(std::uint64_t seed);
  // A seed from the system's source of randomness.
  static std::uint64_t random_seed();

  ParameterValues next();

 private:
  // A whole number from `least` to `most`.
  int draw(int least, int most);
  // A signed draw from -most to most in `step`s, as the
  // editor keeps it: 0 to 359.
  std::int16_t draw_angle(int most, int step);

  std::mt19937_64 engine_;
};

}  // namespace host
