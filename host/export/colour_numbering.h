// Numbering the colours of an RGB picture, for the formats that store a
// picture as colour numbers and a table of at most 256 colours (a palette PNG,
// a GIF frame). A picture of the display has at most the DAC's 256 colours,
// unless the palette changed while it was scanned.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

class ColourNumbering {
 public:
  static constexpr int kMaxColours = 256;

  ColourNumbering() {
    order_.reserve(kMaxColours);
    clear();
  }

  // Forgets every colour.
  void clear();
  // The number of `key`, given the next free one if the key is new; -1 if it
  // is new and all 256 are given. A key is a colour 0xRRGGBB, or any value
  // above 0xFFFFFF for an entry that is no colour (a GIF's transparent one).
  int number(std::uint32_t key) {
    std::uint32_t slot = hash(key);
    while (true) {
      if (keys_[slot] == key) return numbers_[slot];
      if (keys_[slot] == kEmpty) return add(slot, key);
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  // The number of `key`, or -1 if it has none.
  int find(std::uint32_t key) const {
    std::uint32_t slot = hash(key);
    while (true) {
      if (keys_[slot] == key) return numbers_[slot];
      if (keys_[slot] == kEmpty) return -1;
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  // Numbers each of `keys`; false if they do not all fit.
  bool add_all(const std::vector<std::uint32_t>& keys) {
    for (std::uint32_t key : keys)
      if (number(key) < 0) return false;
    return true;
  }
  // The keys in the order of their numbers.
  const std::vector<std::uint32_t>& keys() const { return order_; }
  int size() const { return static_cast<int>(order_.size()); }

 private:
  // Four times the colours: probes stay short.
  static constexpr std::uint32_t kSlots = 4 * kMaxColours;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  static std::uint32_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 22; }
  int add(std::uint32_t slot, std::uint32_t key);

  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> numbers_;
  std::vector<std::uint32_t> order_;
};

// Numbers the 256 colours of a palette into `numbering`, cleared first, in the order of
// their indices; gives for each number the first index that holds its colour.
std::array<std::uint8_t, 256> number_palette(const std::uint32_t* palette,
                                             ColourNumbering& numbering);

// Numbers the colours of `count` pixels 0x??RRGGBB (the top byte is not
// looked at) into `numbers`, continuing `numbering`; false, with `numbers`
// partly written, once a 257th colour is met.
bool number_pixels(const std::uint32_t* pixels, int count, ColourNumbering& numbering,
                   std::uint8_t* numbers);

}  // namespace host
