// One frame of the bob set on the machine's video memory: erase(1), draw,
// transfer, move, with the write page alternating between pages 0 and 1 as in
// the editor. The editor's path values, with 1, 15 and 100 bobs.
#include <benchmark/benchmark.h>

#include <vector>

#include "lib/SINBOBS.h"
#include "lib/VGA.h"
#include "platform/machine.h"

namespace {

// The editor's 12 x 9 ball, as a bob image: 3 bytes per plane row, 9 rows.
std::vector<BYTE> ball_image() {
  constexpr BYTE kBall[9][12] = {
      {0, 0, 0, 6, 7, 8, 0, 0, 0, 0, 0, 0},      {0, 4, 6, 8, 10, 10, 10, 8, 0, 0, 0, 0},
      {0, 5, 7, 10, 12, 13, 12, 10, 0, 0, 0, 0}, {2, 5, 8, 10, 13, 15, 13, 10, 8, 0, 0, 0},
      {2, 5, 7, 10, 12, 13, 12, 10, 7, 0, 0, 0}, {1, 4, 6, 8, 10, 10, 10, 8, 6, 0, 0, 0},
      {0, 2, 4, 6, 7, 8, 7, 6, 0, 0, 0, 0},      {0, 1, 2, 4, 5, 5, 5, 4, 0, 0, 0, 0},
      {0, 0, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0},
  };
  std::vector<BYTE> image = {3, 0, 9, 0};
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 9; ++r)
      for (int j = 0; j < 3; ++j) image.push_back(kBall[r][k + 4 * j]);
  return image;
}

void BM_BobSetFrame(benchmark::State& state) {
  pc::Machine machine;
  machine.make_current();
  set_graphics_mode();
  const std::vector<BYTE> image = ball_image();
  sinus_bobs_2d bobs(155, 95, 50, 45);
  bobs.assign_bitmap(image.data());
  bobs.init(0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, static_cast<WORD>(state.range(0)));
  BYTE bWrite_Page = 1;
  for (auto _ : state) {
    set_write_page(bWrite_Page);
    bobs.erase(1);
    bobs.draw();
    bobs.transfer();
    bobs.move();
    bWrite_Page ^= 1;
  }
  state.counters["bobs"] = static_cast<double>(state.range(0));
  state.counters["ns_per_bob"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BobSetFrame)->Arg(1)->Arg(15)->Arg(100)->Unit(benchmark::kMicrosecond);

// The drawing part alone (the blitters and their register writes), without the path arithmetic.
void BM_DrawOnly(benchmark::State& state) {
  pc::Machine machine;
  machine.make_current();
  set_graphics_mode();
  const std::vector<BYTE> image = ball_image();
  for (auto _ : state) {
    set_sinusbob(155, 95, image.data());
    clear_sinusbob(155, 95, 3, 9);
  }
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kNanosecond);

// The machine primitives a frame is made of, for comparison: one byte written
// to video memory, and one register write (index and value to 3C4h).
void BM_VideoWrite(benchmark::State& state) {
  pc::Machine machine;
  machine.make_current();
  set_graphics_mode();
  WORD wOffset = 0;
  for (auto _ : state) {
    video_write(wOffset, static_cast<BYTE>(wOffset));
    wOffset = static_cast<WORD>((wOffset + 1) & 0x3FFF);
  }
}
BENCHMARK(BM_VideoWrite)->Unit(benchmark::kNanosecond);

void BM_RegisterWrite(benchmark::State& state) {
  pc::Machine machine;
  machine.make_current();
  set_graphics_mode();
  BYTE bPlane = 0;
  for (auto _ : state) {
    outport(0x3C4, static_cast<WORD>(0x02 | (1 << bPlane) << 8));
    bPlane = static_cast<BYTE>((bPlane + 1) & 3);
  }
  outport(0x3C4, 0x0F02);
}
BENCHMARK(BM_RegisterWrite)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
