#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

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

constexpr std::uint32_t expand_planes(std::uint8_t mask) {
  return (mask & 1 ? 0x000000FFu : 0) | (mask & 2 ? 0x0000FF00u : 0) |
         (mask & 4 ? 0x00FF0000u : 0) | (mask & 8 ? 0xFF000000u : 0);
}

// Dots since power-on at time t: one dot is 1e12 / 25,175,000 = 40,000,000 / 1007 ps.
std::uint64_t dots_at(Picoseconds t) {
  return periods_in(t, 40'000'000, 1007);
}

}  // namespace

Vga::Vga() {
  set_mode(0x03);
  schedule();
}

void Vga::set_mode(std::uint8_t mode) {
  if (clock_ != nullptr) before_visible_change();
  const bool graphics = mode == 0x13;
  std::copy_n((graphics ? kSeq13h : kSeq03h).begin(), 5, seq_.begin());
  std::copy_n((graphics ? kGc13h : kGc03h).begin(), 9, gc_.begin());
  std::copy_n((graphics ? kCrtc13h : kCrtc03h).begin(), 25, crtc_.begin());
  for (int i = 0; i < 16; ++i) attr_[i] = static_cast<std::uint8_t>(i);
  attr_[0x10] = graphics ? 0x41 : 0x0C;
  attr_[0x11] = 0x00;
  attr_[0x12] = 0x0F;
  attr_[0x13] = graphics ? 0x00 : 0x08;
  attr_[0x14] = 0x00;
  attr_expect_index_ = true;
  attr_index_ = 0x20;  // palette address source set: the display is on
  misc_output_ = graphics ? 0x63 : 0x67;
  pel_mask_ = 0xFF;
  mode_ = mode;
  // Graphics memory is cleared to 0; text memory to blanks in light grey.
  std::fill(vram_.begin(), vram_.end(), graphics ? 0u : 0x00000720u);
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
  update_access();
  update_masks();
}

void Vga::set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dac_[colour][0] = r & 0x3F;
  dac_[colour][1] = g & 0x3F;
  dac_[colour][2] = b & 0x3F;
  rgb_[colour] = static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][0])) << 16 |
                 static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][1])) << 8 |
                 dac_to_8bit(dac_[colour][2]);
}

void Vga::update_access() {
  const bool mapped_at_a000 = ((gc_[6] >> 2) & 3) <= 1;
  if (!mapped_at_a000) {
    access_ = Access::kNone;
  } else {
    access_ = (seq_[4] & 0x08) ? Access::kChained : Access::kPlanar;
  }
}

void Vga::update_masks() {
  map_mask32_ = expand_planes(seq_[2] & 0x0F);
  bit_mask32_ = gc_[8] * 0x01010101u;
  read_shift_ = (gc_[4] & 3) * 8;
  update_write_terms();
}

void Vga::write_chained(std::uint16_t offset, std::uint8_t value) {
  int plane = offset & 3;
  if (!(seq_[2] & (1 << plane))) return;
  std::uint32_t& cell = vram_[offset & 0xFFFC];
  cell = (cell & ~(0xFFu << (8 * plane))) | static_cast<std::uint32_t>(value) << (8 * plane);
}

std::uint8_t Vga::read_chained(std::uint16_t offset) {
  latch_ = vram_[offset & 0xFFFC];
  update_write_terms();
  return static_cast<std::uint8_t>(latch_ >> (8 * (offset & 3)));
}

void Vga::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  before_visible_change();
  const int shift = 8 * (plane & 3);
  std::uint32_t& cell = vram_[offset];
  cell = (cell & ~(0xFFu << shift)) | static_cast<std::uint32_t>(value) << shift;
}

void Vga::before_visible_change() {
  if (clock_ != nullptr && clock_->now() >= next_render_ps_) render_due_lines();
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (attr_expect_index_) {
        if ((value ^ attr_index_) & 0x20) before_visible_change();
        attr_index_ = value & 0x3F;
      } else {
        before_visible_change();
        attr_[attr_index_ & 0x1F] = value;
      }
      attr_expect_index_ = !attr_expect_index_;
      break;
    case 0x3C2:
      misc_output_ = value;
      break;
    case 0x3C4:
      seq_index_ = value & 7;
      break;
    case 0x3C5:
      seq_[seq_index_] = value;
      if (seq_index_ == 2) {
        map_mask32_ = expand_planes(value & 0x0F);
        update_write_terms();
      }
      if (seq_index_ == 4) update_access();
      break;
    case 0x3CE:
      gc_index_ = value & 15;
      break;
    case 0x3CF:
      if (gc_index_ == 6) before_visible_change();
      gc_[gc_index_] = value;
      if (gc_index_ == 4) read_shift_ = (value & 3) * 8;
      if (gc_index_ == 8) {
        bit_mask32_ = value * 0x01010101u;
        update_write_terms();
      }
      if (gc_index_ == 6) update_access();
      break;
    case 0x3D4:
      crtc_index_ = value & 31;
      break;
    case 0x3D5:
      before_visible_change();
      crtc_[crtc_index_] = value;
      break;
    case 0x3C6:
      before_visible_change();
      pel_mask_ = value;
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_step_ = 0;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      dac_pending_[dac_write_step_] = value & 0x3F;
      if (++dac_write_step_ == 3) {
        before_visible_change();
        set_dac_colour(dac_write_index_, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
        ++dac_write_index_;
        dac_write_step_ = 0;
      }
      break;
    default:
      break;  // feature control and unused ports
  }
}

void Vga::write_port_word(std::uint16_t port, std::uint8_t low, std::uint8_t high) {
  // The drawing routines' plane selects come this way once per plane block.
  if (port == 0x3C4 && low == 0x02) {
    seq_index_ = 0x02;
    seq_[2] = high;
    map_mask32_ = expand_planes(high & 0x0F);
    update_write_terms();
    return;
  }
  if (port == 0x3CE && low == 0x04) {
    gc_index_ = 0x04;
    gc_[4] = high;
    read_shift_ = (high & 3) * 8;
    return;
  }
  write_port(port, low);
  write_port(static_cast<std::uint16_t>(port + 1), high);
}

std::uint8_t Vga::read_port(std::uint16_t port) {
  switch (port) {
    case 0x3C0:
      return attr_index_;
    case 0x3C1:
      return attr_[attr_index_ & 0x1F];
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_[seq_index_];
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_[gc_index_];
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_[crtc_index_];
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9: {
      std::uint8_t value = dac_[dac_read_index_][dac_read_step_];
      if (++dac_read_step_ == 3) {
        ++dac_read_index_;
        dac_read_step_ = 0;
      }
      return value;
    }
    case 0x3CC:
      return misc_output_;
    case 0x3DA:
      attr_expect_index_ = true;  // a read of input status 1 resets the flip-flop
      return input_status(clock_ != nullptr ? clock_->now() : 0);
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

void Vga::schedule() {
  const std::uint64_t first_line = frame_ * kLinesPerFrame;
  switch (phase_) {
    case 0:
      next_event_ps_ = line_start(first_line);
      break;
    case 1:
      next_event_ps_ = line_start(first_line + kDisplayedLines);
      break;
    default:
      next_event_ps_ = line_start(first_line + kRetraceFirstLine);
      break;
  }
}

Vga::Event Vga::run_event() {
  Event event = Event::kNone;
  switch (phase_) {
    case 0:
      rendered_lines_ = 0;
      last_row_ = -1;
      next_render_ps_ = line_start(frame_ * kLinesPerFrame);
      phase_ = 1;
      event = Event::kFrameStarted;
      break;
    case 1:
      render_lines_until(kDisplayedLines);
      next_render_ps_ = kNever;
      phase_ = 2;
      event = Event::kFrameFinished;
      break;
    default:
      // The start address is latched at the start of vertical retrace.
      latched_start_ = start_address();
      ++frame_;
      phase_ = 0;
      event = Event::kRetraceStarted;
      break;
  }
  schedule();
  return event;
}

void Vga::render_due_lines() {
  if (phase_ != 1) {
    next_render_ps_ = kNever;
    return;
  }
  std::uint64_t line_now = dots_at(clock_->now()) / kDotsPerLine;
  std::uint64_t first_line = frame_ * kLinesPerFrame;
  int started = line_now < first_line ? 0 : static_cast<int>(line_now - first_line) + 1;
  render_lines_until(std::min(started, kDisplayedLines));
  next_render_ps_ = rendered_lines_ < kDisplayedLines
                        ? line_start(first_line + static_cast<std::uint64_t>(rendered_lines_))
                        : kNever;
}

void Vga::render_lines_until(int end_line) {
  // A line repeats the one above only within one batch: between two batches
  // something shown may have changed.
  last_row_ = -1;
  while (rendered_lines_ < end_line) render_line(rendered_lines_++);
}

void Vga::render_line(int line) {
  std::uint32_t* out = &picture_.pixels[static_cast<std::size_t>(line) * Picture::kWidth];
  if (!(attr_index_ & 0x20) || !graphics_mode()) {
    // Blanked display, or text mode, which this adapter shows as a blank screen.
    std::fill(out, out + Picture::kWidth, 0u);
    last_row_ = -1;
    return;
  }
  int lines_per_row = ((crtc_[9] & 0x1F) + 1) * ((crtc_[9] & 0x80) ? 2 : 1);
  int row = line / lines_per_row;
  int shift = (crtc_[0x14] & 0x40) ? 2 : ((crtc_[0x17] & 0x40) ? 0 : 1);
  std::uint32_t counter = latched_start_ + static_cast<std::uint32_t>(row) * crtc_[0x13] * 2u;
  if (row == last_row_ && counter == last_row_address_) {
    std::memcpy(out, out - Picture::kWidth, sizeof(std::uint32_t) * Picture::kWidth);
    return;
  }
  int groups = std::min<int>(crtc_[1] + 1, Picture::kWidth / 4);
  for (int i = 0; i < groups; ++i) {
    std::uint32_t cell = vram_[((counter + static_cast<std::uint32_t>(i)) << shift) & 0xFFFF];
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
