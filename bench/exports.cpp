// Figures of the export writers alone, on the editor's own frames:
//  - frame dumps: PNG files written per second, and their mean size;
//  - the GIF: frames of a run added per second (every other one is kept), and
//    the file's bytes per frame of the run.
// The frames are those of a headless run of `morlevan` with 100 bobs and a few
// edits, dumped once by the program of this benchmark's own folder (the build
// folder) and read back; the writers are timed without the machine.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/control/run_control.h"
#include "host/export/gif_writer.h"
#include "host/export/png_writer.h"
#include "platform/vga/vga.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 1400;

fs::path build_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path make_scratch() {
  return test_support::make_temp_dir("morlevan-bench");
}

bool run_in(const fs::path& dir, std::vector<std::string> argv) {
  return test_support::wait_for_exit(
             test_support::start_process(std::move(argv), dir, "/dev/null", "/dev/null")) == 0;
}

bool read_picture(const fs::path& path, pc::Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width != pc::Picture::kWidth || image.height != pc::Picture::kRows) {
    png_image_free(&image);
    return false;
  }
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  for (int line = 0; line < pc::Picture::kLines; ++line)
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      const unsigned char* p = &rgb[((line / 2) * pc::Picture::kWidth + x) * 3];
      picture.pixels[line * pc::Picture::kWidth + x] =
          std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
  return true;
}

// The run's frames 0 to kFrames - 1, made once.
const std::vector<pc::Picture>& editor_frames() {
  static const std::vector<pc::Picture> frames = [] {
    std::vector<pc::Picture> result;
    fs::path dir = make_scratch();
    fs::copy_file(build_dir() / "morlevan.fnt", dir / "morlevan.fnt");
    if (!run_in(dir, {(build_dir() / "morlevan").string(), "--headless", "--frames",
                      std::to_string(kFrames - 1), "--values", "0,0,0,0,10,10,10,10,1,2,3,4,100",
                      "--keys", "300:down 400:down 500:right 600:right 700:up 800:left",
                      "--dump-frames", "frames"})) {
      std::fprintf(stderr, "bench_exports: the headless run failed\n");
      std::abort();
    }
    result.resize(kFrames);
    for (int f = 0; f < kFrames; ++f)
      if (!read_picture(host::RunControl::dump_path((dir / "frames").string(), f), result[f])) {
        std::fprintf(stderr, "bench_exports: cannot read frame %d\n", f);
        std::abort();
      }
    fs::remove_all(dir);
    return result;
  }();
  return frames;
}

void PngDump(benchmark::State& state) {
  const std::vector<pc::Picture>& frames = editor_frames();
  fs::path dir = make_scratch();
  pc::Picture picture;
  host::PngWriter writer;  // one for all dumps, as a run has
  std::uint64_t n = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The picture a run dumps has just been made, so it is in the cache.
    picture = frames[n % kFrames];
    std::string path = host::RunControl::dump_path(dir.string(), n);
    state.ResumeTiming();
    std::string error;
    if (!writer.write(path, picture, error)) state.SkipWithError(error.c_str());
    ++n;
    state.PauseTiming();
    bytes += fs::file_size(path);
    // A run writes each dump once; thousands of files would slow the folder down.
    if (n % 1000 == 0) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    state.ResumeTiming();
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(n);
  fs::remove_all(dir);
}
BENCHMARK(PngDump)->UseRealTime()->Unit(benchmark::kMicrosecond);

// All kFrames frames of the run into one GIF, finished and written; each
// frame's picture freshly made, as in a run.
void GifRecording(benchmark::State& state) {
  const std::vector<pc::Picture>& frames = editor_frames();
  fs::path dir = make_scratch();
  std::string path = (dir / "run.gif").string();
  pc::Picture picture;
  std::uint64_t size = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error);
    if (!gif) state.SkipWithError(error.c_str());
    for (std::uint64_t f = 0; gif && f < kFrames; ++f) {
      state.PauseTiming();
      picture = frames[f];
      state.ResumeTiming();
      gif->add_frame(f, pc::Vga::frame_start(f), picture, error);
    }
    if (gif && !gif->finish(pc::Vga::frame_start(kFrames), error))
      state.SkipWithError("finish failed");
    state.PauseTiming();
    size = fs::file_size(path);
    fs::remove(path);
    state.ResumeTiming();
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["bytes_per_frame"] = static_cast<double>(size) / kFrames;
  fs::remove_all(dir);
}
BENCHMARK(GifRecording)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
