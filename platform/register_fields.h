// Named fields of device registers.
//
// A field is a run of bits of one register byte. Device code reads and writes
// a register through the names of its fields (write mode, chain-4, the
// counter's access mode), so each bit position is written down once, beside
// the name the chip's documentation gives it.
#pragma once

#include <cstdint>

namespace pc {

// Bits kPosition to kPosition + kWidth - 1 of a register byte.
template <unsigned kPosition, unsigned kWidth = 1>
struct Bits {
  static_assert(kWidth >= 1 && kPosition + kWidth <= 8, "a field lies within its byte");
  static constexpr std::uint8_t kMask =
      static_cast<std::uint8_t>(((1u << kWidth) - 1u) << kPosition);

  static constexpr unsigned of(std::uint8_t value) { return (value & kMask) >> kPosition; }
  static constexpr std::uint8_t with(std::uint8_t value, unsigned field) {
    return static_cast<std::uint8_t>((value & ~kMask) | ((field << kPosition) & kMask));
  }
};

// A field of register kIndex in a file of indexed registers.
template <unsigned kIndex, unsigned kPosition, unsigned kWidth = 1>
struct Field : Bits<kPosition, kWidth> {
  static constexpr unsigned kRegister = kIndex;
};

// The indexed registers of one chip behind its index port, which decodes
// kCount indexes (a power of two): a larger index reaches index AND (kCount - 1).
template <unsigned kCount>
class RegisterFile {
  static_assert(kCount != 0 && (kCount & (kCount - 1)) == 0, "an index port decodes whole bits");

 public:
  static constexpr unsigned kIndexMask = kCount - 1;

  // The whole register, as the data port reads and writes it.
  std::uint8_t operator[](unsigned index) const { return bytes_[index & kIndexMask]; }
  void store(unsigned index, std::uint8_t value) { bytes_[index & kIndexMask] = value; }

  template <class F>
  unsigned get() const {
    static_assert(F::kRegister < kCount);
    return F::of(bytes_[F::kRegister]);
  }
  template <class F>
  void set(unsigned field) {
    static_assert(F::kRegister < kCount);
    bytes_[F::kRegister] = F::with(bytes_[F::kRegister], field);
  }

 private:
  std::uint8_t bytes_[kCount] = {};
};

}  // namespace pc
