/*
 * Has a headless child render a loop GIF under a claimed numbered name, and turns the child's end
 * into words for the user. start() claims the name and then launches the child on it. The caller
 * polls or waits, and outcome() keeps the name or gives it back; abandon() is the way out before
 * the end. The claim and the child live together in the LoopGif, so dropping it lets go of both.
 */
#include "host/window/loop_gif.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "host/core/output_names.h"
#include "host/export/bob_path.h"
#include "platform/vga/timing.h"

namespace host {

namespace {

std::string joined(const ParameterValues& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

}  // namespace

ExportScale loop_gif_scale(ExportScale export_scale) {
  if (!export_scale.scaled()) export_scale.factor = 2;
  return export_scale;
}

std::vector<std::string> loop_gif_arguments(const LoopGifProgram& program,
                                            const ParameterValues& values, ExportScale export_scale,
                                            const std::string& path) {
  // The scale is settled here for the child and once more in start() for the LoopGif, so shape()
  // reports the size the child was told to make.
  const ExportScale scale = loop_gif_scale(export_scale);
  std::vector<std::string> args{
      program.executable.string(), "--headless", "--no-config",   "--drive",
      program.drive.string(),      "--loop",     "--effect-only", "--export-scale",
      std::to_string(scale.factor)};
  if (!scale.keep_aspect) args.push_back("--no-aspect");
  args.insert(args.end(), {"--gif", path, "--values", joined(values)});
  return args;
}

double pc_seconds(std::uint64_t frames) {
  using T = pc::DisplayTiming;
  // The line period is a fraction of picoseconds, so the division is done in floating point and
  // 1e12 brings the result to seconds: 360 frames at about 70.086 a second give 5.14.
  const double frame_ps = static_cast<double>(T::kLinesPerFrame) *
                          static_cast<double>(T::kLinePeriodNumPs) /
                          static_cast<double>(T::kLinePeriodDen);
  return static_cast<double>(frames) * frame_ps / 1e12;
}

std::optional<LoopGif> LoopGif::start(const LoopGifProgram& program,
                                      const std::filesystem::path& folder,
                                      const ParameterValues& values, ExportScale export_scale,
                                      std::string& error) {
  if (program.executable.empty()) {
    error = program.missing;
    return std::nullopt;
  }
  std::optional<NumberedFile> name = NumberedFile::claim(
      (folder / kGifRecordingName.prefix).string(), std::string(kGifRecordingName.suffix), error);
  if (!name) return std::nullopt;
  std::optional<ChildRun> child =
      ChildRun::start(loop_gif_arguments(program, values, export_scale, name->name()), error);
  // Returning here destroys the claim, which removes its empty file and frees the number.
  if (!child) return std::nullopt;
  return LoopGif(std::move(*name), std::move(*child), loop_frames(values, true),
                 loop_gif_scale(export_scale));
}

std::string LoopGif::shape() const {
  return std::to_string(scale_.width()) + "x" + std::to_string(scale_.height()) + ", " +
         std::to_string(frames_) + " PC frames";
}

LoopGif::Outcome LoopGif::outcome(const ChildRun::Ended& ended) {
  Outcome o;
  o.path = path();
  struct stat st {};
  // The claimed file starts out empty, so a good exit code with zero bytes there means no GIF took
  // its place, and that counts as a failure.
  if (ended.ok() && stat(o.path.c_str(), &st) == 0 && st.st_size > 0) {
    name_.keep();
    char length[64];
    std::snprintf(length, sizeof length, ": %llu PC frames, %.2f s",
                  static_cast<unsigned long long>(frames_), pc_seconds(frames_));
    o.saved = true;
    o.message = "loop GIF saved as " + o.path + length;
    o.shown = o.message;
    o.shown_short =
        "loop GIF saved as " + std::filesystem::path(o.path).filename().string() + length;
    return o;
  }
  name_.release();
  const std::string why =
      ended.ok() ? "the headless run wrote no GIF" : "the headless run " + ended.describe();
  o.message = "cannot save the loop GIF as " + o.path + ": " + why;
  o.shown = "the loop GIF failed: " + why;
  return o;
}

std::optional<LoopGif::Outcome> LoopGif::poll() {
  // The outcome is handed over once: child_ forgets its process on reporting the end, so a later
  // poll() gives nothing and a later wait() reports a failed run.
  if (std::optional<ChildRun::Ended> ended = child_.poll()) return outcome(*ended);
  return std::nullopt;
}

LoopGif::Outcome LoopGif::wait() {
  return outcome(child_.wait());
}

std::string LoopGif::abandon(const std::string& why) {
  // The child goes first, so it cannot rename a GIF over the name while release() is checking it.
  child_.stop();
  name_.release();
  return "the loop GIF was not saved as " + path() + ": " + why;
}

}  // namespace host
