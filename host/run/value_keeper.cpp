/*
 * Writes the final values to up to two files, independently of each other: a failed --save still
 * lets the --resume file be written, and either failure turns the returned code into 1.
 */
#include "host/run/value_keeper.h"

#include <cstdio>

#include "host/core/shown_text.h"
#include "host/core/values_file.h"
#include "host/core/xdg_paths.h"

namespace host {

int ValueKeeper::finish(int code, const ParameterValues& values, Editing editing) {
  if (finished_) return code;
  finished_ = true;
  std::string error;
  if (!settings_.save_path.empty() && !write_values_file(settings_.save_path, values, error)) {
    std::fprintf(stderr, "morlevan: --save: %s\n", shown_text(error).c_str());
    code = 1;
  }
  // The incoming code plays no part here: a run that ends with 1 over a failed output still keeps
  // its values if the editing ended normally.
  if (editing == Editing::kEndedNormally && !settings_.last_values_path.empty()) {
    if (!make_parent_folders(settings_.last_values_path, error) ||
        !write_values_file(settings_.last_values_path, values, error)) {
      std::fprintf(stderr,
                   "morlevan: cannot keep the values for --resume: %s (--no-config runs without "
                   "it)\n",
                   shown_text(error).c_str());
      code = 1;
    }
  }
  return code;
}

std::optional<std::string> last_values_path(std::string& error) {
  return state_file_path("last-values", error);
}

}  // namespace host
