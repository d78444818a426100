// The editor's shaded ball as the tests know it, apart from the editor's own
// table: 12 x 9 colour numbers by row and column, 0 transparent, columns 9 to
// 11 empty; and the bob image the library takes for it (3 bytes per plane
// row, 9 rows, the four plane blocks).
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

inline constexpr int kBallWidth = 12, kBallHeight = 9;
inline constexpr std::uint8_t kBall[kBallHeight][kBallWidth] = {
    {0, 0, 0, 6, 7, 8, 0, 0, 0, 0, 0, 0},      {0, 4, 6, 8, 10, 10, 10, 8, 0, 0, 0, 0},
    {0, 5, 7, 10, 12, 13, 12, 10, 0, 0, 0, 0}, {2, 5, 8, 10, 13, 15, 13, 10, 8, 0, 0, 0},
    {2, 5, 7, 10, 12, 13, 12, 10, 7, 0, 0, 0}, {1, 4, 6, 8, 10, 10, 10, 8, 6, 0, 0, 0},
    {0, 2, 4, 6, 7, 8, 7, 6, 0, 0, 0, 0},      {0, 1, 2, 4, 5, 5, 5, 4, 0, 0, 0, 0},
    {0, 0, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0},
};

inline std::vector<std::uint8_t> ball_bob_image() {
  constexpr int kBytesPerPlaneRow = (kBallWidth + 3) / 4;
  std::vector<std::uint8_t> image = {kBytesPerPlaneRow, 0, kBallHeight, 0};
  for (int plane = 0; plane < 4; ++plane)
    for (int r = 0; r < kBallHeight; ++r)
      for (int j = 0; j < kBytesPerPlaneRow; ++j) image.push_back(kBall[r][plane + 4 * j]);
  return image;
}

}  // namespace test_support
