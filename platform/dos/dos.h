// DOS file functions of interrupt 21h over host files on one drive.
//
// Functions 3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write and 42h seek,
// with the carry flag set and a DOS error code in AX on failure.
//
// Handles index a table of 20, as a program's handle table on DOS. 0, 1 and 2
// are standard input, output and error: the process's own streams as they were
// at power-on (a stream the process did not have acts as 3 and 4 do). 3 (AUX)
// and 4 (PRN) lead to no device: a write takes every byte, a read gives none.
// Reading a stream returns what one host read gives, as reading the console
// returns a line; writing 0 bytes to a stream changes nothing; a stream that
// cannot seek stays at position 0. A new file gets the lowest free handle, 5
// upward unless the program closed a standard one; closing a standard handle
// frees it for the program and leaves the process's stream open.
//
// The drive is one host folder, and no name reaches outside it. No function
// changes directory, so the current directory is the drive's root: `FOO`,
// `\FOO`, `C:FOO` and `C:\FOO` all name FOO there. `\` and `/` separate
// folders, `.` is the folder itself, `..` its parent and at the root the root,
// as DOS keeps it. A drive letter other than C, an empty name or one ending in
// a separator is path not found; a folder as the file is access denied.
// Names match host names without regard to the case of A to Z (other bytes
// match exactly): a host name spelt as asked is taken, else the one host name
// that differs from it only in case. Two or more of those and none spelt as
// asked are ambiguous: the name is not found (file not found, or path not
// found for a folder), and a line on the standard error names them. A new
// file gets the spelling given. A symbolic link is followed as the host
// follows it while it stays inside the drive; one that is absolute or climbs
// above the root is access denied, and more than 16 links in one name path not
// found. Each step opens one host name relative to a folder already open and
// never follows a link itself, so a link put in place meanwhile cannot lead
// outside either. Only regular files open.
//
// DOS's read-only attribute is a file without its owner's write permission:
// opening it for writing, or creating it again, fails also for root, who the
// host would let through. A file that the user may read but not write for
// another reason (another owner's, as an installed font is; one on a
// read-only mount) is not read-only for DOS: it opens for reading and writing,
// and a write through that handle fails with access denied, leaving the file
// as it was. Opening it to write alone, or creating it again, is access
// denied.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
    kInvalidAccessCode = 12,
    kInvalidData = 13,
  };

  // `drive_folder` is the host folder that is the drive's root.
  explicit Dos(const std::string& drive_folder);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  void call(Registers& regs);

  // The last open or create, when it failed: which name was looked for
  // where, and why it was not found, for a host to say beside the program's
  // own message (which names no file). A call that succeeds clears it.
  struct FailedOpen {
    std::string dos_name;     // the name the program gave
    std::string host_folder;  // the host folder its last part was looked for in
    std::string reason;       // why it failed, in the host's words
    std::uint16_t error = 0;  // the DOS error returned
  };
  const std::optional<FailedOpen>& last_failed_open() const { return last_failed_open_; }

 private:
  enum class Device : std::uint8_t { kClosed, kFile, kStream, kNothing };
  struct Handle {
    Device device = Device::kClosed;
    int fd = -1;  // the host descriptor of a file or a stream
  };

  void create(Registers& regs);
  void open(Registers& regs);
  void close(Registers& regs);
  void read(Registers& regs);
  void write(Registers& regs);
  void seek(Registers& regs);
  Handle* open_handle(std::uint16_t number);
  int free_handle() const;
  // Fails an open or create of `name`, keeping the failure.
  void refuse_name(Registers& regs, const char* name, std::string folder, std::uint16_t error,
                   std::string reason);

  int drive_fd_ = -1;
  std::string drive_path_;  // the drive's folder, absolute, for messages
  std::array<Handle, kMaxHandles> handles_{};
  std::optional<FailedOpen> last_failed_open_;
};

}  // namespace pc
