// The surprise draws: repeatable from a seed, and every draw within the rule
// the README gives: 20 to 80 bobs, a loop of at most 180 frames, and a chain
// whose neighbouring bobs stay close in every frame of it.
#include "host/core/surprise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "host/export/bob_path.h"

namespace {

// The editor's bob set: centred at (155, 95), swinging 50 across and 45 down.
constexpr host::PathGeometry kEditorBobs{155, 95, 50, 45};
// Neighbouring bobs of a drawn chain are never further apart than this, across and down.
constexpr int kMostApartAcross = 9;
constexpr int kMostApartDown = 8;

std::vector<host::ParameterValues> draws(std::uint64_t seed, int count) {
  host::SurpriseDraws surprise(seed);
  std::vector<host::ParameterValues> drawn;
  for (int i = 0; i < count; ++i) drawn.push_back(surprise.next());
  return drawn;
}

int signed_angle(int value) {
  return value > 180 ? value - 360 : value;
}

TEST(SurpriseDraws, TheSameSeedGivesTheSameDraws) {
  EXPECT_EQ(draws(42, 50), draws(42, 50));
  EXPECT_NE(draws(42, 50), draws(43, 50));
}

TEST(SurpriseDraws, EveryDrawKeepsTheRule) {
  std::set<int> bobs_seen, spacings_seen, speeds_seen;
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    for (const host::ParameterValues& v : draws(seed, 5)) {
      SCOPED_TRACE(host::format_values(v.data()));
      for (int i = 0; i < host::kParameterCount; ++i) {
        const auto& limits = host::kParameters[static_cast<std::size_t>(i)];
        EXPECT_GE(v[i], limits.min);
        EXPECT_LE(v[i], limits.max);
      }
      EXPECT_GE(v[12], 20);
      EXPECT_LE(v[12], 80);
      bobs_seen.insert(v[12]);
      EXPECT_LE(host::motion_period(v), 180u);
      for (int axis = 0; axis < 2; ++axis) {
        EXPECT_FALSE(v[4 + axis] == 0 && v[6 + axis] == 0) << "a chain collapsed on one axis";
        EXPECT_FALSE(v[8 + axis] == 0 && v[10 + axis] == 0) << "an axis that does not move";
      }
      for (int i = 4; i < 8; ++i) spacings_seen.insert(signed_angle(v[i]));
      for (int i = 8; i < 12; ++i) speeds_seen.insert(signed_angle(v[i]));
      // The chain is smooth in every frame of its loop.
      int across = 0, down = 0;
      for (const std::vector<bob_2d>& frame : host::path_positions(v, kEditorBobs))
        for (std::size_t b = 1; b < frame.size(); ++b) {
          across = std::max(across, std::abs(static_cast<int>(frame[b].x) - frame[b - 1].x));
          down = std::max(down, std::abs(static_cast<int>(frame[b].y) - frame[b - 1].y));
        }
      EXPECT_LE(across, kMostApartAcross);
      EXPECT_LE(down, kMostApartDown);
    }
  }
  // The draws reach the whole of each range, not a corner of it.
  EXPECT_EQ(bobs_seen.size(), 61u);
  EXPECT_EQ(spacings_seen, (std::set<int>{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(speeds_seen, (std::set<int>{-8, -6, -4, -2, 0, 2, 4, 6, 8}));
}

}  // namespace
