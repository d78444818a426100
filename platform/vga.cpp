#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr PortRange kPorts[] = {{0x3C0, 0x3DF}};

// Register values the BIOS loads for the two modes the system uses.
constexpr std::array<std::uint8_t, 5> kSeq13h = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<std::uint8_t, 9> kGc13h = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x40, 0x05, 0x0F, 0xFF};
constexpr std::array<std::uint8_t, 25> kCrtc13h = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 5> kSeq03h = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<std::uint8_t, 9> kGc03h = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x10, 0x0E, 0x0F, 0xFF};
constexpr std::array<std::uint8_t, 25> kCrtc03h = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

// The 16 colours of the EGA palette, which the BIOS puts in the first DAC entries.
constexpr std::uint8_t kEgaColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

template <class Registers, std::size_t kCount>
void load(Registers& registers, const std::array<std::uint8_t, kCount>& values) {
  for (unsigned i = 0; i < kCount; ++i) registers.store(i, values[i]);
}

// Dots since power-on at time t: one dot is 1e12 / 25,175,000 = 40,000,000 / 1007 ps.
std::uint64_t dots_at(Picoseconds t) {
  return periods_in(t, 40'000'000, 1007);
}

}  // namespace

Vga::Vga(const VirtualClock& clock, Monitor& monitor)
    : Device(clock), monitor_(monitor), memory_(clock, *this) {
  set_mode(0x03);
  schedule_phase();
}

std::span<const PortRange> Vga::ports() const {
  return kPorts;
}

void Vga::set_mode(std::uint8_t mode) {
  before_visible_change();
  const bool graphics = mode == 0x13;
  load(seq_, graphics ? kSeq13h : kSeq03h);
  load(gc_, graphics ? kGc13h : kGc03h);
  load(crtc_, graphics ? kCrtc13h : kCrtc03h);
  for (unsigned i = 0; i < 16; ++i)
    attr_.store(attribute::kPalette0 + i, static_cast<std::uint8_t>(i));
  attr_.store(attribute::kModeControl, graphics ? 0x41 : 0x0C);
  attr_.store(attribute::kOverscanColor, 0x00);
  attr_.store(attribute::kColorPlaneEnable, 0x0F);
  attr_.store(attribute::kHorizontalPelPanning, graphics ? 0x00 : 0x08);
  attr_.store(attribute::kColorSelect, 0x00);
  attr_expect_index_ = true;
  attr_address_ = attribute::PaletteAddressSource::with(0, 1);  // the display is on
  misc_output_ = graphics ? 0x63 : 0x67;
  pel_mask_ = 0xFF;
  mode_ = mode;
  // Graphics memory is cleared to 0; text memory to blanks in light grey.
  memory_.fill(graphics ? 0u : 0x00000720u);
  for (int colour = 0; colour < 256; ++colour) {
    std::uint8_t grey = static_cast<std::uint8_t>(colour < 32 ? (colour - 16) * 4 + 3 : 0);
    if (colour < 16) {
      set_dac_colour(colour, kEgaColours[colour][0], kEgaColours[colour][1],
                     kEgaColours[colour][2]);
    } else {
      set_dac_colour(colour, grey, grey, grey);
    }
  }
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_step_ = dac_read_step_ = 0;
  memory_.configure(seq_, gc_);
}

void Vga::set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dac_[colour][0] = r & 0x3F;
  dac_[colour][1] = g & 0x3F;
  dac_[colour][2] = b & 0x3F;
  rgb_[colour] = static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][0])) << 16 |
                 static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][1])) << 8 |
                 dac_to_8bit(dac_[colour][2]);
}

void Vga::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  before_visible_change();
  memory_.set_plane_byte(plane, offset, value);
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
      before_visible_change();
      crtc_.store(crtc_index_, value);
      break;
    case kPelMaskPort:
      before_visible_change();
      pel_mask_ = value;
      break;
    case kDacReadIndexPort:
      dac_read_index_ = value;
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

void Vga::write_pair(std::uint16_t port, std::uint8_t low, std::uint8_t high) {
  if (port == kSequencerIndexPort) {
    seq_index_ = low & SequencerRegisters::kIndexMask;
    write_sequencer(high);
  } else if (port == kGraphicsIndexPort) {
    gc_index_ = low & GraphicsRegisters::kIndexMask;
    write_graphics(high);
  } else {
    Device::write_pair(port, low, high);
  }
}

// The register written is decoded from `value`, not read back from the file:
// a load right behind the store to an index it cannot foresee stalls the processor.
void Vga::write_sequencer(std::uint8_t value) {
  seq_.store(seq_index_, value);
  if (seq_index_ == sequencer::kMapMask) {
    memory_.set_map_mask(sequencer::MapMask::of(value));
  } else if (seq_index_ == sequencer::kMemoryMode) {
    memory_.configure(seq_, gc_);
  }
}

void Vga::write_graphics(std::uint8_t value) {
  // The miscellaneous register switches the display between text and graphics.
  if (gc_index_ == graphics::kMiscellaneous) before_visible_change();
  gc_.store(gc_index_, value);
  if (gc_index_ == graphics::kBitMask) {
    memory_.set_bit_mask(static_cast<std::uint8_t>(graphics::BitMask::of(value)));
  } else if (gc_index_ == graphics::kReadMapSelect) {
    memory_.set_read_map(graphics::ReadMapSelect::of(value));
  } else {
    memory_.configure(seq_, gc_);
  }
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
  dac_pending_[dac_write_step_] = value & 0x3F;
  if (++dac_write_step_ == 3) {
    before_visible_change();
    set_dac_colour(dac_write_index_, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
    ++dac_write_index_;
    dac_write_step_ = 0;
  }
}

std::uint8_t Vga::read_dac_data() {
  std::uint8_t value = dac_[dac_read_index_][dac_read_step_];
  if (++dac_read_step_ == 3) {
    ++dac_read_index_;
    dac_read_step_ = 0;
  }
  return value;
}

std::uint8_t Vga::read(std::uint16_t port) {
  switch (port) {
    case kAttributePort:
      return attr_address_;
    case kAttributeReadPort:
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
    case kInputStatus1Port:
      attr_expect_index_ = true;  // a read of input status 1 resets the flip-flop
      return input_status(now());
    default:
      return 0xFF;
  }
}

std::uint8_t Vga::input_status(Picoseconds t) const {
  std::uint64_t dots = dots_at(t);
  int dot = static_cast<int>(dots % kDotsPerLine);
  int line = static_cast<int>((dots / kDotsPerLine) % kLinesPerFrame);
  std::uint8_t status = 0;
  if (line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines) status |= 0x08;
  if (line >= kDisplayedLines || dot >= kActiveDots) status |= 0x01;
  return status;
}

// ---- frame events ----

void Vga::schedule_phase() {
  const std::uint64_t first_line = frame_ * kLinesPerFrame;
  switch (phase_) {
    case Phase::kBeforeFrame:
      schedule(line_start(first_line));
      break;
    case Phase::kDisplaying:
      schedule(line_start(first_line + kDisplayedLines));
      break;
    case Phase::kAfterDisplay:
      schedule(line_start(first_line + kRetraceFirstLine));
      break;
  }
}

void Vga::run_event() {
  switch (phase_) {
    case Phase::kBeforeFrame:
      rendered_lines_ = 0;
      last_row_ = -1;
      set_next_render(line_start(frame_ * kLinesPerFrame));
      phase_ = Phase::kDisplaying;
      schedule_phase();
      monitor_.frame_started(frame_);
      break;
    case Phase::kDisplaying:
      render_lines_until(kDisplayedLines);
      set_next_render(kNever);
      phase_ = Phase::kAfterDisplay;
      schedule_phase();
      monitor_.frame_finished(frame_, picture_);
      break;
    case Phase::kAfterDisplay:
      // The start address is latched at the start of vertical retrace.
      latched_start_ = crtc_.start_address();
      ++frame_;
      phase_ = Phase::kBeforeFrame;
      schedule_phase();
      break;
  }
}

// ---- rendering ----

void Vga::scan_due_lines() {
  if (phase_ != Phase::kDisplaying) {
    set_next_render(kNever);
    return;
  }
  std::uint64_t line_now = dots_at(now()) / kDotsPerLine;
  std::uint64_t first_line = frame_ * kLinesPerFrame;
  int started = line_now < first_line ? 0 : static_cast<int>(line_now - first_line) + 1;
  render_lines_until(std::min(started, kDisplayedLines));
  set_next_render(rendered_lines_ < kDisplayedLines
                      ? line_start(first_line + static_cast<std::uint64_t>(rendered_lines_))
                      : kNever);
}

void Vga::render_lines_until(int end_line) {
  // A line repeats the one above only within one batch: between two batches
  // something shown may have changed.
  last_row_ = -1;
  while (rendered_lines_ < end_line) render_line(rendered_lines_++);
}

void Vga::render_line(int line) {
  std::uint32_t* out = &picture_.pixels[static_cast<std::size_t>(line) * Picture::kWidth];
  if (!attribute::PaletteAddressSource::of(attr_address_) || !graphics_mode()) {
    // Blanked display, or text mode, which this adapter shows as a blank screen.
    std::fill(out, out + Picture::kWidth, 0u);
    last_row_ = -1;
    return;
  }
  const int row = line / static_cast<int>(crtc_.scan_lines_per_row());
  const unsigned shift = crtc_.address_shift();
  // The offset counts two addresses a unit.
  std::uint32_t counter =
      latched_start_ + static_cast<std::uint32_t>(row) * crtc_.get<crtc::Offset>() * 2u;
  if (row == last_row_ && counter == last_row_address_) {
    std::memcpy(out, out - Picture::kWidth, sizeof(std::uint32_t) * Picture::kWidth);
    return;
  }
  const int groups =
      std::min<int>(static_cast<int>(crtc_.characters_per_line()), Picture::kWidth / 4);
  for (int i = 0; i < groups; ++i) {
    std::uint32_t cell = memory_.cell(
        static_cast<std::uint16_t>((counter + static_cast<std::uint32_t>(i)) << shift));
    out[0] = rgb_[cell & 0xFF & pel_mask_];
    out[1] = rgb_[(cell >> 8) & 0xFF & pel_mask_];
    out[2] = rgb_[(cell >> 16) & 0xFF & pel_mask_];
    out[3] = rgb_[(cell >> 24) & pel_mask_];
    out += 4;
  }
  std::fill(out, out + (Picture::kWidth - 4 * groups), 0u);
  last_row_ = row;
  last_row_address_ = counter;
}

}  // namespace pc
