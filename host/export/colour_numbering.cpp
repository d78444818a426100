/*
 * Gives colours consecutive numbers through a hash table, with a list of the keys in number order
 * beside it. The lookup in the header probes to a match or an empty slot and passes that empty
 * slot to the insertion here. The palette and pixel functions feed it colours with the top byte
 * cleared.
 */
#include "host/export/colour_numbering.h"

#include <algorithm>
#include <cstring>

namespace host {

void ColourNumbering::clear() {
  // numbers_ can keep its old values, as it is read only where keys_ matches.
  keys_.fill(kEmpty);
  order_.clear();
}

int ColourNumbering::add(std::uint32_t slot, std::uint32_t key) {
  // Tested before anything is written, so a refused key changes nothing. At most 256 of the 1024
  // slots fill, so every probe meets a match or an empty slot.
  if (order_.size() == kMaxColours) return -1;
  int number = static_cast<int>(order_.size());
  keys_[slot] = key;
  numbers_[slot] = static_cast<std::uint8_t>(number);
  order_.push_back(key);
  return number;
}

std::array<std::uint8_t, 256> number_palette(const std::uint32_t* palette,
                                             ColourNumbering& numbering) {
  numbering.clear();
  std::array<std::uint8_t, 256> first_index{};
  for (int i = 0; i < 256; ++i) {
    const int known = numbering.size();
    // At most 256 colours: they always fit.
    const int number = numbering.number(palette[i] & 0xFFFFFF);
    // A repeated colour does not grow the numbering: black, red, black, blue get 0, 1, 0, 2, with
    // first indices 0, 1, 3.
    if (numbering.size() > known)
      first_index[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(i);
  }
  return first_index;
}

bool number_pixels(const std::uint32_t* pixels, int count, ColourNumbering& numbering,
                   std::uint8_t* numbers) {
  if (count <= 0) return true;
  // Neighbours mostly share their colour: the table is asked at each change
  // only, and eight pixels of the last colour are passed at once.
  std::uint32_t last = pixels[0] & 0xFFFFFF;
  int n = numbering.number(last);
  if (n < 0) return false;
  std::uint8_t last_number = static_cast<std::uint8_t>(n);
  int i = 0;
  while (i < count) {
    if (i + 8 <= count) {
      std::uint32_t differ = 0;
      // Differences pile up with OR, top bytes included; the mask in the test drops those.
      for (int k = 0; k < 8; ++k) differ |= pixels[i + k] ^ last;
      if ((differ & 0xFFFFFF) == 0) {
        std::memset(numbers + i, last_number, 8);
        i += 8;
        continue;
      }
    }
    for (int end = std::min(i + 8, count); i < end; ++i) {
      std::uint32_t colour = pixels[i] & 0xFFFFFF;
      if (colour != last) {
        n = numbering.number(colour);
        if (n < 0) return false;
        last = colour;
        last_number = static_cast<std::uint8_t>(n);
      }
      numbers[i] = last_number;
    }
  }
  return true;
}

}  // namespace host
