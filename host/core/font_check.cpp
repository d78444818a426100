/*
 * Walks the packets of all the glyphs without unpacking them, adding up how many bytes each glyph
 * would receive, and stops at the first packet that breaks the format. The walk yields a message,
 * and check turns it into a result: an empty one means the file is accepted. The header's size is
 * tested before its bytes are read, and the room left is tested before each packet.
 */
#include "host/core/font_check.h"

#include <cstddef>
#include <cstdint>

namespace font_check {

namespace {

constexpr int kFirstChar = 32;
constexpr int kNumberOfChars = 95;
constexpr std::size_t kHeaderSize = 1 + kNumberOfChars;
constexpr std::uint8_t kNoOperation = 0x80;

std::string glyph_name(int index) {
  return std::string("glyph '") + static_cast<char>(kFirstChar + index) + "'";
}

// What is wrong with the file, or an empty string when the reader takes it whole.
std::string fault(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) {
    return "the file has " + std::to_string(bytes.size()) + " bytes, fewer than the " +
           std::to_string(kHeaderSize) + " of the header (the height and 95 widths)";
  }
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const std::size_t height = byte(0);
  std::size_t at = kHeaderSize;
  for (int k = 0; k < kNumberOfChars; ++k) {
    // A width of 2 and a height of 16 give 32 bytes; a 0 in either gives 0, and the glyph then
    // takes no packet.
    const std::size_t size = byte(1 + static_cast<std::size_t>(k)) * height;
    std::size_t filled = 0;
    const auto ends_inside = [&] {
      return "the file ends inside " + glyph_name(k) + ", " + std::to_string(filled) + " of its " +
             std::to_string(size) + " bytes filled";
    };
    while (filled < size) {
      if (at >= bytes.size()) return ends_inside();
      const std::size_t packet = at;
      const std::uint8_t control = byte(at++);
      if (control == kNoOperation) continue;
      const bool repeat = control > kNoOperation;
      // Control FEh repeats one byte 257 - 254 = 3 times; control 2 stands for 3 literal bytes.
      const std::size_t count = repeat ? 257u - control : control + 1u;
      // This keeps filled at or below size, so the subtraction cannot wrap.
      if (count > size - filled) {
        return std::string("a ") + (repeat ? "repeat" : "literal") + " of " +
               std::to_string(count) + " bytes at offset " + std::to_string(packet) +
               " passes the end of " + glyph_name(k) + ", which has " +
               std::to_string(size - filled) + " of its " + std::to_string(size) + " bytes left";
      }
      const std::size_t data = repeat ? 1 : count;
      if (bytes.size() - at < data) return ends_inside();
      at += data;
      filled += count;
    }
  }
  return {};
}

}  // namespace

bool check(std::string_view bytes, std::string& error) {
  std::string found = fault(bytes);
  if (found.empty()) return true;
  error = std::move(found);
  return false;
}

}  // namespace font_check
