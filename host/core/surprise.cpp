#include "host/core/surprise.h"

namespace host {

namespace {

// The values' places in the column.
constexpr int kFirstStart = 0, kFirstSpacing = 4, kFirstSpeed = 8;
constexpr int kBobs = kParameterCount - 1;

}  // namespace

SurpriseDraws::SurpriseDraws(std::uint64_t seed) : engine_(seed) {}

std::uint64_t SurpriseDraws::random_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

int SurpriseDraws::draw(int least, int most) {
  const std::uint64_t span = static_cast<std::uint64_t>(most - least) + 1;
  // Draws above the last whole multiple of the span are drawn again, so that
  // every number is as likely.
  const std::uint64_t limit = std::mt19937_64::max() - std::mt19937_64::max() % span;
  std::uint64_t drawn = engine_();
  while (drawn >= limit) drawn = engine_();
  return least + static_cast<int>(drawn % span);
}

std::int16_t SurpriseDraws::draw_angle(int most, int step) {
  const int signed_angle = draw(-most / step, most / step) * step;
  return static_cast<std::int16_t>(signed_angle < 0 ? signed_angle + 360 : signed_angle);
}

ParameterValues SurpriseDraws::next() {
  ParameterValues values{};
  for (int i = kFirstStart; i < kFirstSpacing; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(draw(0, 359));
  // Spacings and speeds are in pairs of one axis, x then y: the terms 1 are
  // values 0 and 1 of their group, the terms 2 values 2 and 3.
  auto draw_axes = [&](int first, int most, int step) {
    for (int axis = 0; axis < 2; ++axis) {
      std::int16_t& term1 = values[static_cast<std::size_t>(first + axis)];
      std::int16_t& term2 = values[static_cast<std::size_t>(first + 2 + axis)];
      do {
        term1 = draw_angle(most, step);
        term2 = draw_angle(most, step);
      } while (term1 == 0 && term2 == 0);
    }
  };
  draw_axes(kFirstSpacing, kSurpriseWidestSpacing, 1);
  draw_axes(kFirstSpeed, kSurpriseFastestSpeed, 2);
  values[kBobs] = static_cast<std::int16_t>(draw(kSurpriseLeastBobs, kSurpriseMostBobs));
  return values;
}

}  // namespace host
