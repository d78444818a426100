// Names for the files the window writes on a key (screenshots, recordings,
// values): PREFIX, a four-digit number and SUFFIX (host/core/output_names.h),
// the first number from 1 on whose name no file in the folder has yet.
//
// The name is claimed when it is chosen: the file is created empty with
// O_EXCL, so that another program choosing in the same folder at the same
// time (a second window recording) moves on to the next number. The file's
// contents are then written beside it and renamed over the empty file
// (host/core/atomic_file.h). A claim dropped without being kept removes the
// empty file it made, so a write that fails or is given up leaves no file
// behind. The name is made and removed through the folder's descriptor, so a
// folder deeper than the longest path the system takes holds it too.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "host/core/output_names.h"

namespace host {

class NumberedFile {
 public:
  // Claims the first free name, "morlevan-0001.png" for ("morlevan-",
  // ".png") in a folder without one. None once all 9,999 are taken or when
  // the folder takes no new file, with the reason, naming the file, in `error`.
  static std::optional<NumberedFile> claim(const std::string& prefix, const std::string& suffix,
                                           std::string& error);

  NumberedFile(NumberedFile&& other) noexcept;
  NumberedFile& operator=(NumberedFile&& other) noexcept;
  NumberedFile(const NumberedFile&) = delete;
  NumberedFile& operator=(const NumberedFile&) = delete;
  ~NumberedFile() {
    release();
    close_folder();
  }

  const std::string& name() const { return name_; }
  // The file has been written: it stays.
  void keep() { claimed_ = false; }
  // Removes the claimed file if it is still the empty one this claim made;
  // a file written in its place stays.
  void release();

 private:
  NumberedFile(std::string name, int folder, std::string name_in_folder, dev_t device, ino_t inode)
      : name_(std::move(name)),
        folder_(folder),
        name_in_folder_(std::move(name_in_folder)),
        device_(device),
        inode_(inode),
        claimed_(true) {}
  void close_folder();

  std::string name_;
  int folder_ = -1;  // the folder the name is in, open for the claim's life
  std::string name_in_folder_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool claimed_ = false;
};

}  // namespace host
