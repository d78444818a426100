// Scaling the 320x200 picture to a window's size so that it stays sharp:
// nearest-neighbour to the largest integer multiple that fits (each pixel a
// block of kx by ky), then bilinear from that to the final size. The result
// is as if the two stages had run one after the other, computed in one pass:
// within a block the blend weight is 0, so only the seams between blocks are
// smoothed and no row ends up one screen line taller than its neighbour.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class SharpScaler {
 public:
  static constexpr int kSourceWidth = 320;
  static constexpr int kSourceHeight = 200;

  // Sets the output size (at least 1 x 1).
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // `source`: 320 x 200 pixels 0x00RRGGBB; `dest`: height rows of `dest_pitch` pixels.
  void scale(const std::uint32_t* source, std::uint32_t* dest, int dest_pitch);

 private:
  struct Tap {
    int a = 0, b = 0;     // source pixels on either side
    std::uint32_t w = 0;  // weight of b, 0 to 256
  };
  static std::vector<Tap> taps(int out, int source);

  int width_ = 0, height_ = 0;
  std::vector<Tap> columns_, rows_;
  // The source rows scaled horizontally, each computed once per frame.
  std::vector<std::uint32_t> scaled_rows_;
};

}  // namespace host
