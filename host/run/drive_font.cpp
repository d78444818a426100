/*
 * Opens the font through the DOS drive's own lookup and puts it through a chain of tests:
 * readable, within the size cap, sound by font_check, then able to draw the column. The first
 * failure fills the refusal and ends the check; a font that passes them all can still earn a
 * warning for its height. Messages take the host path from the open descriptor where they can, so
 * they name the file that was tested.
 */
#include "host/run/drive_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/core/font_check.h"
#include "host/core/parameters.h"
#include "host/core/text_file.h"
#include "platform/dos/drive_walk.h"

namespace host {

namespace {

// The widths in a font file start with this character's.
constexpr int kFirstChar = 32;
// What the column is written in: the marker, the space that erases it, and the digits.
constexpr std::string_view kColumnChars = " #0123456789";

// The host path of the open file `fd`, for messages; `fallback` if it cannot be told.
std::string path_of(int fd, const std::string& fallback) {
  std::vector<char> buffer(4096);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink adds no terminating null and cuts a long target silently, so a length that fills all
  // 4096 bytes may be a cut path and gives the fallback.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return fallback;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string char_name(char c) {
  return c == ' ' ? "the space" : std::string("'") + c + "'";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2, the last, adds " and ".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// What keeps the font file `bytes`, whole, from showing the column; empty when nothing does.
std::string column_fault(std::string_view bytes) {
  if (bytes.empty() || bytes[0] == 0) return "its glyphs are 0 rows high";
  std::vector<std::string> narrow;
  for (char c : kColumnChars) {
    // Byte 0 is the height and the widths follow from the space on: '#' (35) has its width at 1 +
    // 35 - 32 = 4, '0' (48) at 17. A width past the end of the bytes is not reported here.
    const std::size_t at = 1 + static_cast<std::size_t>(c - kFirstChar);
    if (at < bytes.size() && bytes[at] == 0) narrow.push_back(char_name(c));
  }
  if (narrow.empty()) return {};
  return "the glyph" + std::string(narrow.size() > 1 ? "s of " : " of ") + listed(narrow) +
         (narrow.size() > 1 ? " are" : " is") + " 0 pixels wide";
}

}  // namespace

DriveFontCheck check_drive_font(const std::filesystem::path& drive, std::string_view dos_name) {
  DriveFontCheck check;
  const std::string root_path = drive.string();
  pc::Descriptor root(::open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string folder;
  pc::Opened opened =
      pc::open_on_drive(root.get(), root_path, O_RDONLY, pc::Unwritable::kRefuse, dos_name, folder);
  // Both strings stay empty here, so the caller goes on and the library meets the file that cannot
  // be opened.
  if (opened.fd < 0) return check;
  pc::Descriptor file(opened.fd);
  const std::string path = path_of(file.get(), folder + "/" + std::string(dos_name));

  struct stat info {};
  std::string bytes;
  if (::fstat(file.get(), &info) != 0) {
    check.refusal = "cannot read the font " + path + ": " + std::strerror(errno);
    return check;
  }
  const auto too_large = [&](std::uintmax_t size) {
    check.refusal = path + " has " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(font_check::kMaxFileBytes) + " a font file may have";
    return check;
  };
  // Tested before any byte is read, and the message can give the size the system reports for the
  // whole file.
  if (static_cast<std::uintmax_t>(info.st_size) > font_check::kMaxFileBytes)
    return too_large(static_cast<std::uintmax_t>(info.st_size));
  if (int failed = read_capped(file.get(), font_check::kMaxFileBytes, bytes); failed != 0) {
    check.refusal = "cannot read the font " + path + ": " + std::strerror(failed);
    return check;
  }
  // A file that grew meanwhile.
  if (bytes.size() > font_check::kMaxFileBytes) return too_large(bytes.size());
  if (std::string fault; !font_check::check(bytes, fault)) {
    check.refusal = path + " is a damaged font file: " + fault;
    return check;
  }
  if (std::string fault = column_fault(bytes); !fault.empty()) {
    check.refusal = path + " cannot show the editor's column: " + fault;
    return check;
  }
  // char may be signed: without the cast a height of 200 would come out as -56 and give no
  // warning.
  const int height = static_cast<std::uint8_t>(bytes[0]);
  if (height > kColumnRowPitch)
    check.warning = "warning: the glyphs of " + path + " are " + std::to_string(height) +
                    " rows high, more than the " + std::to_string(kColumnRowPitch) +
                    " between the column's entries: the entries will overlap";
  return check;
}

}  // namespace host
