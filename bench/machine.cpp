// Speed of the emulated PC's hot paths: a port write, a video memory byte
// written through the map mask to two planes and to one, and rendering one
// whole frame.
#include "platform/machine.h"

#include <benchmark/benchmark.h>

#include "lib/VGA.h"
#include "platform/pc.h"

namespace {

void BM_PortWrite(benchmark::State& state) {
  pc::Machine machine;
  set_graphics_mode();
  BYTE bMask = 0;
  for (auto _ : state) {
    outport(0x3C4, static_cast<WORD>(0x02 | (bMask & 0x0F) << 8));
    ++bMask;
  }
  state.SetLabel("ns per port write");
}
BENCHMARK(BM_PortWrite);

// Bytes written one after another with the map mask (the sequencer's register 2) at
// `planes`; `plane`, one of them, is read at the end so that the writes are kept.
void time_video_writes(benchmark::State& state, BYTE planes, int plane, const char* label) {
  pc::Machine machine;
  set_graphics_mode();
  outport(0x3C4, static_cast<WORD>(0x02 | planes << 8));
  WORD wOffset = 0;
  for (auto _ : state) {
    video_write(wOffset, static_cast<BYTE>(wOffset));
    wOffset = static_cast<WORD>(wOffset + 1);
  }
  benchmark::DoNotOptimize(machine.vga().plane_byte(plane, 0));
  state.SetLabel(label);
}

void BM_VideoMemoryByteWrite(benchmark::State& state) {
  time_video_writes(state, 0x05, 0, "ns per byte through the map mask");
}
BENCHMARK(BM_VideoMemoryByteWrite);

void BM_VideoMemoryPlaneByteWrite(benchmark::State& state) {
  time_video_writes(state, 0x04, 2, "ns per byte into one plane, as a drawing loop writes pixels");
}
BENCHMARK(BM_VideoMemoryPlaneByteWrite);

// A busy picture: every pixel a different colour from its neighbours.
void fill_busy_picture(pc::Machine& machine) {
  set_graphics_mode();
  for (int i = 0; i < 65536; ++i) {
    for (int plane = 0; plane < 4; ++plane) {
      machine.vga().set_plane_byte(plane, static_cast<WORD>(i), static_cast<BYTE>(i * 4 + plane));
    }
  }
}

// Runs the frame after `frame` with one write at its start, so that it scans all 400 lines
// anew.
void run_frame_written_at_its_start(pc::Machine& machine, std::uint64_t frame) {
  machine.run_until(pc::Vga::frame_start(frame + 1) + 1);
  video_write(0, static_cast<BYTE>(frame));
  machine.run_until_frame_finished(frame + 1);
}

void count_frames(benchmark::State& state, const char* label) {
  state.counters["us_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(label);
}

void BM_RenderFrame(benchmark::State& state) {
  pc::Machine machine;
  fill_busy_picture(machine);
  std::uint64_t frame = machine.frames_finished();
  for (auto _ : state) run_frame_written_at_its_start(machine, frame++);
  count_frames(state, "one frame of 400 lines scanned and handed over");
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

void BM_ScanFrameLineByLine(benchmark::State& state) {
  pc::Machine machine;
  fill_busy_picture(machine);
  std::uint64_t frame = machine.frames_finished();
  for (auto _ : state) {
    // A write during every line, as a program drawing all frame long makes:
    // each line is scanned on its own.
    for (int line = 0; line < pc::Vga::kDisplayedLines; ++line) {
      machine.run_until(pc::Vga::line_start((frame + 1) * pc::Vga::kLinesPerFrame + line) + 1);
      video_write(0xFFFF, static_cast<BYTE>(line));
    }
    machine.run_until_frame_finished(frame + 1);
    ++frame;
  }
  count_frames(state, "one frame scanned a line at a time");
}
BENCHMARK(BM_ScanFrameLineByLine)->Unit(benchmark::kMicrosecond);

void BM_FramePicture(benchmark::State& state) {
  pc::Machine machine;
  fill_busy_picture(machine);
  std::uint64_t frame = machine.frames_finished();
  std::uint32_t sum = 0;
  for (auto _ : state) {
    run_frame_written_at_its_start(machine, frame++);
    sum += machine.vga().picture().at(319, 199);
  }
  benchmark::DoNotOptimize(sum);
  count_frames(state, "one frame scanned and its RGB picture made, as a front end that looks");
}
BENCHMARK(BM_FramePicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
