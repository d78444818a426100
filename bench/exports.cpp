// Figures of the export writers alone, on the editor's own frames:
//  - frame dumps: PNG files written per second, and their mean size;
//  - scaled frame dumps (--export-scale 2 and 3) of the frames as the VGA scans
//    them: files per second, their mean size, and the share written as palette files;
//  - the GIF: frames of a run added per second (every other one is kept), and
//    the file's bytes per frame of the run, unscaled and at --export-scale 2.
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
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/control/run_control.h"
#include "host/export/gif_writer.h"
#include "host/export/png_writer.h"
#include "platform/vga/vga.h"
#include "tests/support/child_process.h"
#include "tests/support/scanned_scene.h"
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

// `picture` as the VGA scans it into `scene`: its colours, at most 256, as the palette, its
// pixels as their indices.
void scene_of(const pc::Picture& picture, test_support::Scene& scene) {
  // Each 24-bit colour's index in this frame's palette, or -1.
  static std::vector<std::int16_t> index_of(std::size_t{1} << 24, -1);
  int colours = 0;
  for (int line = 0; line < pc::Picture::kLines; ++line)
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      const std::uint32_t c = picture.pixels[line * pc::Picture::kWidth + x] & 0xFFFFFF;
      std::int16_t& index = index_of[c];
      if (index < 0) {
        if (colours == 256) {
          std::fprintf(stderr, "bench_exports: a frame of more than 256 colours\n");
          std::abort();
        }
        scene.palettes[0][colours] = c;
        index = static_cast<std::int16_t>(colours++);
      }
      scene.indices[static_cast<std::size_t>(line) * pc::Picture::kWidth + x] =
          static_cast<std::uint8_t>(index);
    }
  for (int i = 0; i < colours; ++i) index_of[scene.palettes[0][i]] = -1;
}

// A run writes each dump once; thousands of files would slow the folder down, so it is
// emptied after every thousandth dump `n`.
void empty_now_and_then(const fs::path& dir, std::uint64_t n) {
  if (n % 1000 != 0) return;
  fs::remove_all(dir);
  fs::create_directory(dir);
}

// The counters of `n` dumps of `bytes` in all: dumps a second and bytes a dump.
void count_dumps(benchmark::State& state, std::uint64_t n, std::uint64_t bytes) {
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(n);
}

// The colour type byte of a PNG file's header: 3 for a palette file.
int colour_type_of(const fs::path& path) {
  char header[26] = {};
  std::ifstream(path, std::ios::binary).read(header, sizeof header);
  return static_cast<unsigned char>(header[25]);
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
    empty_now_and_then(dir, n);
    state.ResumeTiming();
  }
  count_dumps(state, n, bytes);
  fs::remove_all(dir);
}
BENCHMARK(PngDump)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Dumps at --export-scale N in 4:3, of the frames as scanned, as a run writes them.
void ScaledPngDump(benchmark::State& state) {
  const std::vector<pc::Picture>& frames = editor_frames();
  const host::ExportScale scale{static_cast<int>(state.range(0)), true};
  fs::path dir = make_scratch();
  test_support::Scene scene;
  test_support::ScannedFrames scanned;
  host::PngWriter writer;
  std::uint64_t n = 0, bytes = 0, palette_files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene_of(frames[n % kFrames], scene);
    const pc::ScannedFrame& frame = scanned.scan(scene);
    std::string path = host::RunControl::dump_path(dir.string(), n);
    state.ResumeTiming();
    std::string error;
    if (!writer.write(path, frame, scale.width(), scale.height(), error))
      state.SkipWithError(error.c_str());
    ++n;
    state.PauseTiming();
    bytes += fs::file_size(path);
    palette_files += colour_type_of(path) == 3;
    empty_now_and_then(dir, n);
    state.ResumeTiming();
  }
  count_dumps(state, n, bytes);
  state.counters["palette_share"] = static_cast<double>(palette_files) / static_cast<double>(n);
  fs::remove_all(dir);
}
BENCHMARK(ScaledPngDump)->Arg(2)->Arg(3)->UseRealTime()->Unit(benchmark::kMicrosecond);

// All kFrames frames of the run into one GIF at `scale`, finished and written, as often as
// the benchmark asks: `add(gif, f, error)` adds frame f, its own preparation untimed. The
// counters: frames of the run a second, the file's bytes and its bytes a frame of the run.
template <class Add>
void time_gif_recording(benchmark::State& state, const host::ExportScale& scale, Add add) {
  fs::path dir = make_scratch();
  std::string path = (dir / "run.gif").string();
  std::uint64_t size = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<host::GifWriter> gif = host::GifWriter::create(path, error, scale);
    if (!gif) state.SkipWithError(error.c_str());
    for (std::uint64_t f = 0; gif && f < kFrames; ++f) add(*gif, f, error);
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

// Unscaled, each frame's picture freshly made, as in a run.
void GifRecording(benchmark::State& state) {
  const std::vector<pc::Picture>& frames = editor_frames();
  pc::Picture picture;
  time_gif_recording(state, host::ExportScale{},
                     [&](host::GifWriter& gif, std::uint64_t f, std::string& error) {
                       state.PauseTiming();
                       picture = frames[f];
                       state.ResumeTiming();
                       gif.add_frame(f, pc::Vga::frame_start(f), picture, error);
                     });
}
BENCHMARK(GifRecording)->UseRealTime()->Unit(benchmark::kMillisecond);

// At --export-scale 2 in 4:3, of the frames as scanned, as a run records them.
void ScaledGifRecording(benchmark::State& state) {
  const std::vector<pc::Picture>& frames = editor_frames();
  test_support::Scene scene;
  test_support::ScannedFrames scanned;
  time_gif_recording(state, host::ExportScale{2, true},
                     [&](host::GifWriter& gif, std::uint64_t f, std::string& error) {
                       if (!gif.keeps(f)) return;
                       state.PauseTiming();
                       scene_of(frames[f], scene);
                       const pc::ScannedFrame& frame = scanned.scan(scene);
                       state.ResumeTiming();
                       gif.add_frame(f, pc::Vga::frame_start(f), frame, error);
                     });
}
BENCHMARK(ScaledGifRecording)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
