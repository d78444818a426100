// DOS file functions of interrupt 21h over host files.
//
// Functions 3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write and 42h seek,
// with the carry flag set and an error code in AX on failure. Handles index a
// table of host files; 0 to 4 are the standard devices, files get 5 upward.
// Names are relative to the DOS current directory (the process's current
// directory at power-on) and may use '\' or '/'. DOS's read-only attribute is a
// file without its owner's write permission: opening such a file for writing
// fails also for root, who the host would otherwise let through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pc {

struct Registers;

class Dos {
 public:
  static constexpr int kFirstFileHandle = 5;
  static constexpr int kMaxHandles = 20;

  enum Error : std::uint16_t {
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kInvalidData = 13,
  };

  explicit Dos(std::filesystem::path current_directory);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  void call(Registers& regs);
  const std::filesystem::path& current_directory() const { return cwd_; }
  int open_handles() const;

 private:
  void create(Registers& regs);
  void open(Registers& regs);
  void close(Registers& regs);
  void read(Registers& regs);
  void write(Registers& regs);
  void seek(Registers& regs);
  std::filesystem::path resolve(const char* name) const;
  int host_fd(std::uint16_t handle) const;
  int add_handle(int fd);

  std::filesystem::path cwd_;
  std::vector<int> fds_ = std::vector<int>(kMaxHandles, -1);
};

}  // namespace pc
