// The whole-multiple case both scalers share (the window's picture, the scaled
// exports): each source pixel of a row becomes `repeat` equal output pixels.
// Fixed small multiples are plain loops the compiler unrolls and vectorises.
// All in this header, so that the window module has it without a copy and each
// scaler's own compile options apply to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {

namespace repeated_pixels_detail {

template <int K, typename Pixel>
void repeat_each(const Pixel* __restrict in, Pixel* __restrict out, int c0, int c1) {
  for (int x = c0; x < c1; ++x)
    for (int j = 0; j < K; ++j) out[x * K + j] = in[x];
}

template <typename Pixel>
void repeat_each(const Pixel* __restrict in, Pixel* __restrict out, int c0, int c1, int k) {
  for (int x = c0; x < c1; ++x) std::fill_n(out + static_cast<std::ptrdiff_t>(x) * k, k, in[x]);
}

}  // namespace repeated_pixels_detail

// Source pixels c0 to c1 - 1 of the row `in`, each `repeat` times, into the row `out` from
// output pixel c0 * repeat. False, writing nothing, when `repeat` is 0: the width is no
// whole multiple of the source's.
template <typename Pixel>
bool repeat_pixels(const Pixel* in, Pixel* out, int c0, int c1, int repeat) {
  using namespace repeated_pixels_detail;
  switch (repeat) {
    case 0:
      return false;
    case 1:
      std::memcpy(out + c0, in + c0, static_cast<std::size_t>(c1 - c0) * sizeof *out);
      return true;
    case 2:
      repeat_each<2>(in, out, c0, c1);
      return true;
    case 3:
      repeat_each<3>(in, out, c0, c1);
      return true;
    case 4:
      repeat_each<4>(in, out, c0, c1);
      return true;
    default:
      repeat_each(in, out, c0, c1, repeat);
      return true;
  }
}

}  // namespace host
