// The VGA's registers behind its ports, its DAC and a mode set's loading.
#include <algorithm>
#include <array>

#include "platform/vga/vga.h"

namespace pc {

namespace {

// Answers the port accesses of the VGA and turns the registers they set into what the memory and
// the scan-out use. An index port selects a register and its data port stores to or reads from it;
// the word handlers do both halves of a write at once. Code that changes something on display
// calls before_visible_change() first, while the old values are still in place. Changes to how
// memory is addressed are passed on through memory_.configure(), and scan_settings() condenses the
// registers into the values a line is scanned with.
constexpr PortRange kPorts[] = {{0x3C0, 0x3DF}};

// Stores straight into the register file, without before_visible_change() or memory_.configure(),
// so the caller has to do both. Registers past the end of the array keep their values.
template <class Registers, std::size_t kCount>
void load(Registers& registers, const std::array<std::uint8_t, kCount>& values) {
  for (unsigned i = 0; i < kCount; ++i) registers.store(i, values[i]);
}

}  // namespace

std::span<const PortRange> Vga::ports() const {
  return kPorts;
}

std::span<const Device::WordPort> Vga::word_ports() const {
  // Static, because the span returned refers to this table after the call has ended.
  static constexpr WordPort kWordPorts[] = {
      {kSequencerIndexPort, &Vga::write_sequencer_word},
      {kGraphicsIndexPort, &Vga::write_graphics_word},
      {kCrtcIndexPort, &Vga::write_crtc_word},
  };
  return kWordPorts;
}

void Vga::write_sequencer_word(Device& device, std::uint8_t index, std::uint8_t value) {
  Vga& vga = static_cast<Vga&>(device);
  // The index stays selected afterwards, just as if the two bytes had gone to the index port and
  // the data port one after the other.
  vga.seq_index_ = index & SequencerRegisters::kIndexMask;
  vga.write_sequencer(value);
}

void Vga::write_graphics_word(Device& device, std::uint8_t index, std::uint8_t value) {
  Vga& vga = static_cast<Vga&>(device);
  vga.gc_index_ = index & GraphicsRegisters::kIndexMask;
  vga.write_graphics(value);
}

void Vga::write_crtc_word(Device& device, std::uint8_t index, std::uint8_t value) {
  Vga& vga = static_cast<Vga&>(device);
  vga.crtc_index_ = index & CrtcRegisters::kIndexMask;
  vga.write_crtc(value);
}

void Vga::set_mode(const VideoMode& mode, bool keep_memory) {
  // One call covers the whole mode set, as neither load() nor set_dac_colour() makes it; it has to
  // come before the first register is replaced.
  before_visible_change();
  load(seq_, mode.sequencer);
  load(gc_, mode.graphics);
  load(crtc_, mode.crtc);
  for (unsigned i = 0; i < 16; ++i) attr_.store(attribute::kPalette0 + i, (*mode.palette)[i]);
  for (unsigned i = 0; i < mode.attribute_controls.size(); ++i) {
    attr_.store(attribute::kModeControl + i, mode.attribute_controls[i]);
  }
  // Whatever half-finished index and data pair the program left behind, its next write to the
  // attribute port is taken as an index.
  attr_expect_index_ = true;
  attr_address_ = attribute::PaletteAddressSource::with(0, 1);  // the display is on
  misc_output_ = mode.misc_output;
  pel_mask_ = 0xFF;
  mode_ = mode.number;
  if (!keep_memory) memory_.fill(mode.cleared_cell);
  for (int colour = 0; colour < 256; ++colour) {
    const DacColour& c = (*mode.colours)[static_cast<std::size_t>(colour)];
    set_dac_colour(colour, c.red, c.green, c.blue);
  }
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_step_ = dac_read_step_ = 0;
  // Comes after both register sets are loaded, since the memory's configuration is derived from
  // the two together.
  memory_.configure(seq_, gc_);
}

// Updates the six-bit components that port reads return and the ready-made 0x00RRGGBB pixel
// together, so the two always agree. A red of 32 becomes (32 * 255 + 31) / 63 = 130, or 0x82 in
// bits 16 to 23. Callers must call before_visible_change() beforehand.
void Vga::set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  palette_changed_ = true;
  dac_[colour][0] = r & 0x3F;
  dac_[colour][1] = g & 0x3F;
  dac_[colour][2] = b & 0x3F;
  rgb_[static_cast<std::size_t>(colour)] =
      static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][0])) << 16 |
      static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][1])) << 8 | dac_to_8bit(dac_[colour][2]);
}

// ---- ports ----

void Vga::write(std::uint16_t port, std::uint8_t value) {
  // The sequencer pair first: a drawing loop selects planes at every pixel.
  if (port == kSequencerIndexPort) {
    seq_index_ = value & SequencerRegisters::kIndexMask;
    return;
  }
  if (port == kSequencerDataPort) {
    write_sequencer(value);
    return;
  }
  switch (port) {
    case kAttributePort:
      write_attribute(value);
      break;
    case kMiscOutputWritePort:
      misc_output_ = value;
      break;
    case kGraphicsIndexPort:
      gc_index_ = value & GraphicsRegisters::kIndexMask;
      break;
    case kGraphicsDataPort:
      write_graphics(value);
      break;
    case kCrtcIndexPort:
      crtc_index_ = value & CrtcRegisters::kIndexMask;
      break;
    case kCrtcDataPort:
      write_crtc(value);
      break;
    case kPelMaskPort:
      before_visible_change();
      pel_mask_ = value;
      break;
    case kDacReadIndexPort:
      dac_read_index_ = value;
      // Selecting a colour restarts at its red component, even if the previous one was read only
      // in part.
      dac_read_step_ = 0;
      dac_reading_ = true;
      break;
    case kDacWriteIndexPort:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_reading_ = false;
      break;
    case kDacDataPort:
      write_dac_data(value);
      break;
    default:
      break;  // feature control and unused ports
  }
}

void Vga::write_sequencer_other() {
  if (seq_index_ == sequencer::kMemoryMode) memory_.configure(seq_, gc_);
}

void Vga::write_graphics_other(std::uint8_t value) {
  // The miscellaneous register switches the display between text and graphics.
  if (gc_index_ == graphics::kMiscellaneous) before_visible_change();
  gc_.store(gc_index_, value);
  if (gc_index_ == graphics::kBitMask) {
    // The bit mask has its own short path; any other graphics register goes through a full
    // configure().
    memory_.set_bit_mask(static_cast<std::uint8_t>(graphics::BitMask::of(value)));
  } else {
    memory_.configure(seq_, gc_);
  }
}

// Treats a write to any CRT controller register as visible, whichever index is selected.
void Vga::write_crtc(std::uint8_t value) {
  before_visible_change();
  crtc_.store(crtc_index_, value);
}

void Vga::write_attribute(std::uint8_t value) {
  // One port for address and data, told apart by the flip-flop.
  if (attr_expect_index_) {
    // Turning the palette address source off blanks the display, on shows it.
    if (attribute::PaletteAddressSource::of(value ^ attr_address_)) before_visible_change();
    attr_address_ =
        value & (attribute::AddressIndex::kMask | attribute::PaletteAddressSource::kMask);
  } else {
    before_visible_change();
    attr_.store(attribute::AddressIndex::of(attr_address_), value);
  }
  attr_expect_index_ = !attr_expect_index_;
}

void Vga::write_dac_data(std::uint8_t value) {
  // Components wait here until the third arrives, so a colour changes in one step and an
  // incomplete triple leaves the DAC as it was.
  dac_pending_[dac_write_step_] = value & 0x3F;
  if (++dac_write_step_ == 3) {
    before_visible_change();
    set_dac_colour(dac_write_index_, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
    ++dac_write_index_;
    dac_write_step_ = 0;
  }
}

// Each read has a side effect: it moves on to the next component, and after blue to the next
// colour's red. The read position is separate from the write position.
std::uint8_t Vga::read_dac_data() {
  std::uint8_t value = dac_[dac_read_index_][dac_read_step_];
  if (++dac_read_step_ == 3) {
    ++dac_read_index_;
    dac_read_step_ = 0;
  }
  return value;
}

std::uint8_t Vga::read(std::uint16_t port) {
  // Input status first: a program waiting for the retrace reads it in a loop.
  if (port == kInputStatus1Port) {
    attr_expect_index_ = true;  // a read of input status 1 resets the flip-flop
    return input_status(now());
  }
  switch (port) {
    case kAttributePort:
      return attr_address_;
    case kAttributeReadPort:
      // Reading leaves the flip-flop alone; only writes to the attribute port and reads of input
      // status 1 change it.
      return attr_[attribute::AddressIndex::of(attr_address_)];
    case kSequencerIndexPort:
      return seq_index_;
    case kSequencerDataPort:
      return seq_[seq_index_];
    case kGraphicsIndexPort:
      return gc_index_;
    case kGraphicsDataPort:
      return gc_[gc_index_];
    case kCrtcIndexPort:
      return crtc_index_;
    case kCrtcDataPort:
      return crtc_[crtc_index_];
    case kPelMaskPort:
      return pel_mask_;
    case kDacReadIndexPort:
      return dac_reading_ ? 0x03 : 0x00;
    case kDacWriteIndexPort:
      return dac_write_index_;
    case kDacDataPort:
      return read_dac_data();
    case kMiscOutputReadPort:
      return misc_output_;
    default:
      return 0xFF;
  }
}

ScanSettings Vga::scan_settings() const {
  ScanSettings s;
  s.shown = attribute::PaletteAddressSource::of(attr_address_) && graphics_mode();
  s.address_shift = static_cast<std::uint8_t>(crtc_.address_shift());
  s.wrap_bit = crtc_.get<crtc::AddressWrapSelect>() ? 15 : 13;
  // Copies the mask into all four bytes, 0x0F becoming 0x0F0F0F0F, so that one AND masks the four
  // pixels of a cell.
  s.pel_mask = pel_mask_ * 0x01010101u;
  // The register can ask for up to 256 cells, but a scanned line has room for 80 and one more for
  // panning. A display end of 79 gives 80 cells and a width of 320.
  s.cells = std::min<int>(static_cast<int>(crtc_.characters_per_line()), Picture::kWidth / 4);
  s.width = static_cast<std::uint16_t>(4 * s.cells);
  // The shift binds tighter than the AND: 5 and 4 both give 2, and 8 gives 0. The result is at
  // most 3 pixels, which is why one extra cell is enough for a panned line.
  s.pan = static_cast<std::uint16_t>(attr_.get<attribute::HorizontalPelPanning>() >> 1 & 3);
  s.split_unpanned = attr_.get<attribute::PelPanningCompatibility>() != 0;
  s.line_compare = crtc_.line_compare();
  s.preset_row_scan = crtc_.get<crtc::PresetRowScan>();
  s.maximum_scan_line = crtc_.get<crtc::MaximumScanLine>();
  s.double_scan = crtc_.get<crtc::DoubleScan>() != 0;
  // The offset counts in units of two addresses, so 40 makes rows 80 addresses apart.
  s.row_step = static_cast<std::uint16_t>(2 * crtc_.get<crtc::Offset>());
  return s;
}

}  // namespace pc
