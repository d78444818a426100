// F3's seamless loop of the effect alone, made by the program itself: the
// editor's and the library's state are process globals, one PC a process, so
// the loop of the values the column shows is run headless in a child process
//   PROGRAM --headless --no-config --drive DRIVE --loop --effect-only
//           --export-scale N [--no-aspect] --gif FILE --values V1,...,V13
// while the editing goes on. FILE is the next numbered name of the window's
// recordings, claimed as they claim theirs (host/window/numbered_file.h); the
// child writes its GIF beside it and renames it over the claim, so the bytes
// are those of the same command typed by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/parameters.h"
#include "host/export/scaled_picture.h"
#include "host/window/child_run.h"
#include "host/window/numbered_file.h"

namespace host {

// The program a loop is made with, and its drive.
struct LoopGifProgram {
  std::filesystem::path executable;  // absolute; empty when it could not be found
  std::filesystem::path drive;       // the DOS drive of the window's run
  std::string missing;               // why there is no executable
};

// The scale the loop is made at: the export scale, or 2 where none was given.
ExportScale loop_gif_scale(ExportScale export_scale);

// The child's command line for a loop of `values` written to `path`.
std::vector<std::string> loop_gif_arguments(const LoopGifProgram& program,
                                            const ParameterValues& values, ExportScale export_scale,
                                            const std::string& path);

// The seconds `frames` of the PC take (70.086 frames a second).
double pc_seconds(std::uint64_t frames);

// One loop being made: the child, the name it writes, and what it will hold.
class LoopGif {
 public:
  // How a finished loop went: the notice's words, and whether it was saved.
  struct Outcome {
    bool saved = false;
    std::string path;
    std::string message;      // the full words, for the standard error
    std::string shown;        // the notice's words
    std::string shown_short;  // where those do not fit: the file's name without its folder
  };

  // Claims the next numbered GIF name in `folder` and starts the child on it; none, with
  // the reason in `error`.
  static std::optional<LoopGif> start(const LoopGifProgram& program,
                                      const std::filesystem::path& folder,
                                      const ParameterValues& values, ExportScale export_scale,
                                      std::string& error);

  const std::string& path() const { return name_.name(); }
  std::uint64_t frames() const { return frames_; }
  // "640x480, 360 PC frames": what the notice of its start says of it.
  std::string shape() const;
  // Without waiting: the outcome once the child has ended.
  std::optional<Outcome> poll();
  // Waits for the child to end.
  Outcome wait();
  // Ends the child if it still runs; the claimed name is given back. The reason, for the
  // standard error.
  std::string abandon(const std::string& why);

 private:
  LoopGif(NumberedFile name, ChildRun child, std::uint64_t frames, ExportScale scale)
      : name_(std::move(name)), child_(std::move(child)), frames_(frames), scale_(scale) {}
  Outcome outcome(const ChildRun::Ended& ended);

  NumberedFile name_;
  ChildRun child_;
  std::uint64_t frames_ = 0;
  ExportScale scale_;
};

}  // namespace host
