// Keeping the values at the end of a run: in the file of --save at every end
// once the editor runs, and, after a run whose editing ended normally, in the
// state file that --resume reads, whatever an output such as a screenshot did
// meanwhile. Both are written beside their file and renamed into place. A
// write that fails is reported once on the standard error and makes the
// run's exit code 1.
#pragma once

#include <optional>
#include <string>

#include "host/core/parameters.h"

namespace host {

class ValueKeeper {
 public:
  struct Settings {
    std::string save_path;  // --save; empty: none
    // For --resume; empty: not kept (--no-config, or a headless run).
    std::string last_values_path;
  };

  explicit ValueKeeper(Settings settings) : settings_(std::move(settings)) {}

  // How the editing ended: through the editor's own end, the end of the
  // frames asked for, a stop or a lost display, or through a fatal error.
  enum class Editing { kEndedNormally, kFailed };

  // Keeps `values` at the end of a run that ends with `code`; returns the code
  // to end with: 1 if a write failed. Only the first call writes.
  int finish(int code, const ParameterValues& values, Editing editing);

 private:
  Settings settings_;
  bool finished_ = false;
};

// The state file of --resume: <state home>/morlevan/last-values. None, with
// the reason in `error`, when no home folder is known.
std::optional<std::string> last_values_path(std::string& error);

}  // namespace host
