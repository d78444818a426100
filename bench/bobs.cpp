// One frame of the bob set (bench/bob_set_frame.h): erase(1), draw,
// transfer, move, with the write page alternating between pages 0 and 1 as in
// the editor. The editor's path values, with 1, 15 and 100 bobs.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bob_set_frame.h"
#include "lib/VGA.h"
#include "platform/machine.h"

namespace {

void BM_BobSetFrame(benchmark::State& state) {
  bench::BobSetScene scene(static_cast<WORD>(state.range(0)));
  for (auto _ : state) scene.frame();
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
  for (auto _ : state) {
    set_sinusbob(155, 95, lpBitmap);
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
