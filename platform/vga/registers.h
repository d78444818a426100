// The VGA's indexed registers with their fields named as the chip's
// documentation names them: the sequencer (3C4h/3C5h), the graphics controller
// (3CEh/3CFh), the CRT controller (3D4h/3D5h) and the attribute controller
// (3C0h/3C1h). Each chip keeps its registers as the bytes the program wrote,
// so a data port reads back what was written; everything else reads and writes
// them by field (`get<crtc::Offset>()`), or through the few values that span
// several fields (the start address, line compare).
#pragma once

#include <cstdint>

#include "platform/register_fields.h"

namespace pc {

namespace sequencer {
enum Index : std::uint8_t {
  kReset = 0x00,
  kClockingMode = 0x01,
  kMapMask = 0x02,
  kCharacterMapSelect = 0x03,
  kMemoryMode = 0x04,
};
// Planes 0 to 3 that a processor write reaches.
using MapMask = Field<kMapMask, 0, 4>;
using OddEvenDisable = Field<kMemoryMode, 2>;
// Address A reaches plane A AND 3 at plane offset A AND FFFCh.
using Chain4 = Field<kMemoryMode, 3>;
}  // namespace sequencer

class SequencerRegisters : public RegisterFile<8> {};

namespace graphics {
enum Index : std::uint8_t {
  kSetReset = 0x00,
  kEnableSetReset = 0x01,
  kColorCompare = 0x02,
  kDataRotate = 0x03,
  kReadMapSelect = 0x04,
  kGraphicsMode = 0x05,
  kMiscellaneous = 0x06,
  kColorDontCare = 0x07,
  kBitMask = 0x08,
};
using SetReset = Field<kSetReset, 0, 4>;
using EnableSetReset = Field<kEnableSetReset, 0, 4>;
using ColorCompare = Field<kColorCompare, 0, 4>;
using RotateCount = Field<kDataRotate, 0, 3>;
using FunctionSelect = Field<kDataRotate, 3, 2>;
using ReadMapSelect = Field<kReadMapSelect, 0, 2>;
using WriteMode = Field<kGraphicsMode, 0, 2>;
using ReadMode = Field<kGraphicsMode, 3>;
using HostOddEven = Field<kGraphicsMode, 4>;
// Set: the display shows graphics; clear: text.
using AlphanumericDisable = Field<kMiscellaneous, 0>;
using MemoryMap = Field<kMiscellaneous, 2, 2>;
using ColorDontCare = Field<kColorDontCare, 0, 4>;
using BitMask = Field<kBitMask, 0, 8>;

// How the data rotated out of the processor's byte meets the latches.
enum class Function : std::uint8_t { kReplace = 0, kAnd = 1, kOr = 2, kXor = 3 };
// Where video memory sits in the processor's address space.
enum class MemoryWindow : std::uint8_t { kA0000_128K = 0, kA0000_64K = 1, kB0000 = 2, kB8000 = 3 };
}  // namespace graphics

class GraphicsRegisters : public RegisterFile<16> {
 public:
  graphics::Function function() const {
    return static_cast<graphics::Function>(get<graphics::FunctionSelect>());
  }
  graphics::MemoryWindow memory_window() const {
    return static_cast<graphics::MemoryWindow>(get<graphics::MemoryMap>());
  }
};

namespace crtc {
enum Index : std::uint8_t {
  kHorizontalTotal = 0x00,
  kHorizontalDisplayEnd = 0x01,
  kOverflow = 0x07,
  kPresetRowScan = 0x08,
  kMaximumScanLine = 0x09,
  kStartAddressHigh = 0x0C,
  kStartAddressLow = 0x0D,
  kVerticalDisplayEnd = 0x12,
  kOffset = 0x13,
  kUnderlineLocation = 0x14,
  kModeControl = 0x17,
  kLineCompare = 0x18,
};
// Character clocks displayed a line, less one; each is four pixels in mode 13h.
using HorizontalDisplayEnd = Field<kHorizontalDisplayEnd, 0, 8>;
using LineCompareBit8 = Field<kOverflow, 4>;
using PresetRowScan = Field<kPresetRowScan, 0, 5>;
// Scan lines a character row, less one.
using MaximumScanLine = Field<kMaximumScanLine, 0, 5>;
using LineCompareBit9 = Field<kMaximumScanLine, 6>;
using DoubleScan = Field<kMaximumScanLine, 7>;
using StartAddressHigh = Field<kStartAddressHigh, 0, 8>;
using StartAddressLow = Field<kStartAddressLow, 0, 8>;
// The distance from one row's start to the next, in units of two addresses.
using Offset = Field<kOffset, 0, 8>;
using DoubleWordMode = Field<kUnderlineLocation, 6>;
// In word mode, set: counter bit 15 gives address bit 0; clear: bit 13.
using AddressWrapSelect = Field<kModeControl, 5>;
// Set: byte mode; clear: word mode.
using ByteMode = Field<kModeControl, 6>;
using LineCompareLow = Field<kLineCompare, 0, 8>;
}  // namespace crtc

class CrtcRegisters : public RegisterFile<32> {
 public:
  std::uint16_t start_address() const {
    return static_cast<std::uint16_t>(get<crtc::StartAddressHigh>() << 8 |
                                      get<crtc::StartAddressLow>());
  }
  // The scan line at which the display starts again at address 0 (ten bits).
  unsigned line_compare() const {
    return get<crtc::LineCompareLow>() | get<crtc::LineCompareBit8>() << 8 |
           get<crtc::LineCompareBit9>() << 9;
  }
  unsigned characters_per_line() const { return get<crtc::HorizontalDisplayEnd>() + 1; }
  // How the character counter becomes a memory address: shifted left 2 in
  // double-word mode, 1 in word mode, 0 in byte mode.
  unsigned address_shift() const {
    if (get<crtc::DoubleWordMode>()) return 2;
    return get<crtc::ByteMode>() ? 0 : 1;
  }
};

namespace attribute {
enum Index : std::uint8_t {
  kPalette0 = 0x00,  // to 0Fh, one entry per colour
  kModeControl = 0x10,
  kOverscanColor = 0x11,
  kColorPlaneEnable = 0x12,
  kHorizontalPelPanning = 0x13,
  kColorSelect = 0x14,
};
using PelPanningCompatibility = Field<kModeControl, 5>;
using HorizontalPelPanning = Field<kHorizontalPelPanning, 0, 4>;

// The address register written at port 3C0h: the index of the register the
// next data byte goes to, and the palette address source, which must be set
// for the display to show anything.
using AddressIndex = Bits<0, 5>;
using PaletteAddressSource = Bits<5>;
}  // namespace attribute

class AttributeRegisters : public RegisterFile<32> {};

}  // namespace pc
