// The folder of --dump-frames, claimed for one run: it is new, or holds no
// frames, and while the run writes into it no other run may. The claim is a
// lock on the folder itself (flock), which the system drops when the process
// ends however it ends, so a killed run leaves no stale claim; the frames are
// looked for once the lock is held, so a run that started after another one
// finished sees its frames.
#pragma once

#include <memory>
#include <string>

namespace host {

class DumpFolder {
 public:
  // Whether `dir` can take this run's frames; false with the reason in
  // `error` (not a folder, frames already in it). A check before anything is
  // opened, so that a run that cannot dump is refused at once.
  static bool check(const std::string& dir, std::string& error);
  // Creates `dir` if needed and claims it; null with the reason in `error`,
  // naming the folder, when it cannot be made or claimed.
  static std::unique_ptr<DumpFolder> claim(const std::string& dir, std::string& error);

  ~DumpFolder();
  DumpFolder(const DumpFolder&) = delete;
  DumpFolder& operator=(const DumpFolder&) = delete;

 private:
  explicit DumpFolder(int fd) : fd_(fd) {}
  int fd_;  // the folder, open and locked
};

}  // namespace host
