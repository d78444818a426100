// GIF's LZW compression of an image's colour numbers, as GIF readers expect
// it: variable-length codes from one bit more than the code size up to 12
// bits, a clear code first and whenever the dictionary holds 4,095 codes, and
// the end code last; the bytes in sub-blocks of at most 255, ended by an
// empty one. The codes are those of the usual greedy encoder (giflib's, for
// one), found faster on runs of one colour: the codes of the runs each
// colour has in the dictionary are kept in a list, so that a run is passed
// in a step per code instead of a look-up per pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class LzwEncoder {
 public:
  LzwEncoder();

  // Appends to `out` the code size byte and the sub-blocks of `count` colour
  // numbers, each below 2^code_size; `code_size` is 2 to 8.
  void encode(const std::uint8_t* pixels, std::size_t count, int code_size,
              std::vector<std::uint8_t>& out);

 private:
  static constexpr int kMaxBits = 12;
  static constexpr std::uint32_t kLastCode = (1u << kMaxBits) - 1;
  // Twice the codes, so that probes stay short; 32 KB, which stays in the cache.
  static constexpr int kSlotBits = 13;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  static std::uint32_t slot_of(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kSlotBits);
  }
  // The slot of `key` (a code, then a colour number) and its entry, kEmpty
  // if the dictionary does not hold it.
  std::uint32_t find(std::uint32_t key, std::uint32_t& slot) const {
    slot = slot_of(key);
    std::uint32_t entry;
    while ((entry = slots_[slot]) != kEmpty && entry >> kMaxBits != key)
      slot = (slot + 1) & (kSlots - 1);
    return entry;
  }
  void start_dictionary();
  bool add(std::uint32_t key, std::uint32_t slot);
  void put_code(std::uint32_t code);
  void encode_codes(const std::uint8_t* pixels, std::size_t count);
  void put_sub_blocks(std::vector<std::uint8_t>& out) const;

  // Each slot: a string's key (its prefix code, then its last colour number:
  // 20 bits) above its code (12 bits).
  std::array<std::uint32_t, kSlots> slots_;
  // For each colour, the codes of its runs in the dictionary: [k - 1] is the
  // code of k pixels of it.
  std::array<std::vector<std::uint16_t>, 256> runs_;
  std::vector<std::uint8_t> bytes_;  // the packed codes, before they are cut into sub-blocks
  std::uint64_t bits_ = 0;           // codes not yet whole bytes, lowest first
  int bit_count_ = 0;
  int code_size_ = 2;
  int code_bits_ = 0;
  std::uint32_t next_code_ = 0;
  std::uint32_t width_limit_ = 0;  // the first code that needs one bit more
};

}  // namespace host
