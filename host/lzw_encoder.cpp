#include "host/lzw_encoder.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// How many pixels from `p` on, at most `n`, have the colour of the first.
std::size_t run_length(const std::uint8_t* p, std::size_t n) {
  const std::uint64_t pattern = 0x0101010101010101ull * p[0];
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The first byte that differs is the lowest set one (x86 and ARM are little-endian).
    if (std::uint64_t differ = word ^ pattern; differ != 0)
      return i + static_cast<std::size_t>(__builtin_ctzll(differ) >> 3);
  }
  while (i < n && p[i] == p[0]) ++i;
  return i;
}

}  // namespace

LzwEncoder::LzwEncoder() {
  slots_.fill(kEmpty);
}

void LzwEncoder::start_dictionary() {
  slots_.fill(kEmpty);
  code_bits_ = code_size_ + 1;
  width_limit_ = 1u << code_bits_;
  next_code_ = (1u << code_size_) + 2;  // after the clear and end codes
  for (std::uint32_t c = 0; c < (1u << code_size_); ++c)
    runs_[c].assign(1, static_cast<std::uint16_t>(c));
}

void LzwEncoder::put_code(std::uint32_t code) {
  bits_ |= std::uint64_t{code} << bit_count_;
  bit_count_ += code_bits_;
  while (bit_count_ >= 8) {
    bytes_.push_back(static_cast<std::uint8_t>(bits_));
    bits_ >>= 8;
    bit_count_ -= 8;
  }
  // Once the next code to be given needs one bit more, the codes after this
  // one have it: a reader widens its codes at the same point.
  if (next_code_ >= width_limit_ && code_bits_ < kMaxBits) width_limit_ = 1u << ++code_bits_;
}

// Gives `key` (found missing at `slot`) the next code, true; or, the
// dictionary being full, says so to the reader and starts it again, false.
bool LzwEncoder::add(std::uint32_t key, std::uint32_t slot) {
  if (next_code_ < kLastCode) {
    slots_[slot] = key << kMaxBits | next_code_++;
    return true;
  }
  put_code(1u << code_size_);  // the clear code
  start_dictionary();
  return false;
}

void LzwEncoder::encode_codes(const std::uint8_t* pixels, std::size_t count) {
  std::uint32_t prefix = 0;
  std::size_t i = 0;
  while (i < count) {
    // A string starts at pixel i. Its run of one colour is passed a known
    // run at a time: each time the run goes on past the longest one known,
    // that one's code is put and the run one pixel longer is added.
    const std::uint32_t colour = pixels[i];
    std::size_t run = run_length(pixels + i, count - i);
    for (std::size_t known; run > (known = runs_[colour].size()); i += known, run -= known) {
      const std::uint32_t code = runs_[colour].back();
      put_code(code);
      std::uint32_t slot;
      find(code << 8 | colour, slot);
      const std::uint32_t added = next_code_;
      if (add(code << 8 | colour, slot)) runs_[colour].push_back(static_cast<std::uint16_t>(added));
    }
    prefix = runs_[colour][run - 1];
    i += run;
    // Then the string goes on while the dictionary holds it; the first pixel
    // that it does not hold starts the next one.
    for (; i < count; ++i) {
      const std::uint32_t key = prefix << 8 | pixels[i];
      std::uint32_t slot;
      const std::uint32_t entry = find(key, slot);
      if (entry != kEmpty) {
        prefix = entry & kLastCode;
        continue;
      }
      put_code(prefix);
      add(key, slot);
      break;
    }
  }
  if (count > 0) put_code(prefix);
}

void LzwEncoder::put_sub_blocks(std::vector<std::uint8_t>& out) const {
  out.push_back(static_cast<std::uint8_t>(code_size_));
  for (std::size_t at = 0; at < bytes_.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, bytes_.size() - at);
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  out.push_back(0);
}

void LzwEncoder::encode(const std::uint8_t* pixels, std::size_t count, int code_size,
                        std::vector<std::uint8_t>& out) {
  code_size_ = code_size;
  bytes_.clear();
  bits_ = 0;
  bit_count_ = 0;
  start_dictionary();
  put_code(1u << code_size_);  // the clear code
  encode_codes(pixels, count);
  put_code((1u << code_size_) + 1);  // the end code
  if (bit_count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
  put_sub_blocks(out);
}

}  // namespace host
