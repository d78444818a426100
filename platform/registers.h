// The register block of a software interrupt call (BIOS or DOS).
//
// Segment registers have no meaning for host memory, so a far pointer that DOS
// takes in DS:DX travels as a host pointer beside the registers.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  std::uint16_t cflag = 0;  // carry flag after the call: 1 on failure
  void* ds_dx = nullptr;    // the far pointer DS:DX (a file name or a buffer)

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | v << 8); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
};

}  // namespace pc
