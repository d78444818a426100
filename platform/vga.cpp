/*
 * Emulates the VGA as port-driven registers, a DAC, plane memory and a scan-out timed by the
 * machine's clock. Port writes change the state, and those that alter what is shown first call
 * before_visible_change(). run_event() takes each frame through three phases, and the frame's
 * lines are rendered late, in batches, with whatever is left rendered when the displayed part
 * ends. Each line becomes a palette number and a run of colour indices in one of two alternating
 * frames, handed to the monitor when finished. The input status comes from the time alone, without
 * any rendering.
 */
#include "platform/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bios_palette.h"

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

// Position in the table is the register index. The values go straight into the register file, past
// the port handlers, so whatever those handlers would have triggered is left to the caller.
template <class Registers, std::size_t kCount>
void load(Registers& registers, const std::array<std::uint8_t, kCount>& values) {
  for (unsigned i = 0; i < kCount; ++i) registers.store(i, values[i]);
}

}  // namespace

// status_timing_ is copied from scan_timing_, so scan_timing_ has to be declared first in the
// class. The mode is set before the first phase is scheduled, so the first event finds loaded
// registers.
Vga::Vga(const VirtualClock& clock, Monitor& monitor)
    : Device(clock),
      monitor_(monitor),
      memory_(clock, *this),
      scan_timing_(FrameTiming::of(0)),
      status_timing_(scan_timing_) {
  set_mode(0x03);
  schedule_phase();
}

std::span<const PortRange> Vga::ports() const {
  return kPorts;
}

// Loads a whole mode: 13h gets the graphics tables, and every other number gets the text tables,
// though mode_ keeps the number as given. before_visible_change() runs while the old registers
// still stand.
void Vga::set_mode(std::uint8_t mode, bool keep_memory) {
  before_visible_change();
  const bool graphics = mode == 0x13;
  load(seq_, graphics ? kSeq13h : kSeq03h);
  load(gc_, graphics ? kGc13h : kGc03h);
  load(crtc_, graphics ? kCrtc13h : kCrtc03h);
  const AttributePalette& attributes = bios_attribute_palette(graphics);
  for (unsigned i = 0; i < 16; ++i) attr_.store(attribute::kPalette0 + i, attributes[i]);
  attr_.store(attribute::kModeControl, graphics ? 0x41 : 0x0C);
  attr_.store(attribute::kOverscanColor, 0x00);
  attr_.store(attribute::kColorPlaneEnable, 0x0F);
  attr_.store(attribute::kHorizontalPelPanning, graphics ? 0x00 : 0x08);
  attr_.store(attribute::kColorSelect, 0x00);
  // The next write to the attribute port is taken as an index, and both DAC sequences below
  // likewise restart at red of colour 0.
  attr_expect_index_ = true;
  attr_address_ = attribute::PaletteAddressSource::with(0, 1);  // the display is on
  misc_output_ = graphics ? 0x63 : 0x67;
  pel_mask_ = 0xFF;
  mode_ = mode;
  // Graphics memory is cleared to 0, text memory to blanks in light grey,
  // unless the caller keeps it.
  if (!keep_memory) memory_.fill(graphics ? 0u : 0x00000720u);
  const DacTable& colours = bios_dac_table(graphics);
  for (int colour = 0; colour < 256; ++colour) {
    const DacColour& c = colours[static_cast<std::size_t>(colour)];
    set_dac_colour(colour, c.red, c.green, c.blue);
  }
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_step_ = dac_read_step_ = 0;
  // load() bypassed write_sequencer_other() and write_graphics_other(), so the memory has to be
  // told of the new registers here, once both files are complete.
  memory_.configure(seq_, gc_);
}

// Keeps the six-bit components for reading back and the packed red, green, blue value for the
// scan-out; the two must change together. It does not call before_visible_change(), so set_mode()
// and write_dac_data() do that first. The raised flag makes the next shown line record a new
// palette.
void Vga::set_dac_colour(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  palette_changed_ = true;
  dac_[colour][0] = r & 0x3F;
  dac_[colour][1] = g & 0x3F;
  dac_[colour][2] = b & 0x3F;
  rgb_[static_cast<std::size_t>(colour)] =
      static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][0])) << 16 |
      static_cast<std::uint32_t>(dac_to_8bit(dac_[colour][1])) << 8 | dac_to_8bit(dac_[colour][2]);
}

// The byte may be on screen, so the call before the store has to stay ahead of it.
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
      // Has to precede the store: lines already begun belong to the old register value.
      before_visible_change();
      crtc_.store(crtc_index_, value);
      break;
    case kPelMaskPort:
      before_visible_change();
      pel_mask_ = value;
      break;
    case kDacReadIndexPort:
      // A new index also drops a half-finished triple. Reading and writing keep separate indexes
      // and steps, so setting one leaves the other's position alone.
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

// Of the registers that reach this point, only the memory mode changes how memory is accessed; the
// register itself is not stored here.
void Vga::write_sequencer_other() {
  if (seq_index_ == sequencer::kMemoryMode) memory_.configure(seq_, gc_);
}

void Vga::write_graphics_other(std::uint8_t value) {
  // The miscellaneous register switches the display between text and graphics.
  if (gc_index_ == graphics::kMiscellaneous) before_visible_change();
  gc_.store(gc_index_, value);
  // The bit mask has a narrow update of its own; any other graphics register makes the memory work
  // out its whole configuration again.
  if (gc_index_ == graphics::kBitMask) {
    memory_.set_bit_mask(static_cast<std::uint8_t>(graphics::BitMask::of(value)));
  } else {
    memory_.configure(seq_, gc_);
  }
}

// Index and data writes alternate, and a read of input status 1 brings the port back to expecting
// an index. The XOR finds a changed palette address source: from 20h to 00h it gives 20h, so the
// display is about to blank; from 20h to 31h it gives 11h, and only the index moves.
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

// The components wait in dac_pending_ until the third write, so no line ever shows a half-changed
// colour. Writing 3Fh, 00h, 00h changes nothing until the last byte, then makes the colour full
// red and moves on to the next index.
void Vga::write_dac_data(std::uint8_t value) {
  dac_pending_[dac_write_step_] = value & 0x3F;
  if (++dac_write_step_ == 3) {
    before_visible_change();
    set_dac_colour(dac_write_index_, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
    ++dac_write_index_;
    dac_write_step_ = 0;
  }
}

// Returns the stored six-bit component, red first; after blue the index moves on, so a run of
// colours reads without setting the index again.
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
      // Tells which DAC index port was written last: 03h after the read index, 00h after the write
      // index.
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

// ---- timing ----

std::uint64_t Vga::frame_of(Picoseconds t) {
  // Counts whole dot periods up to t and divides by the dots of a frame, so a time within a frame
  // gives that frame's number.
  return periods_in(t, kDotPeriodNumPs, kLinePeriodDen) / kDotsPerFrame;
}

// A frame rarely begins on a whole picosecond. error is how far the rounded begin lies past the
// exact one, in units of 1/1007 ps, and next() needs it to go on without drift.
Vga::FrameTiming Vga::FrameTiming::of(std::uint64_t frame) {
  FrameTiming timing;
  timing.frame = frame;
  timing.begin = frame_start(frame);
  timing.end = frame_start(frame + 1);
  timing.error =
      static_cast<std::uint64_t>(static_cast<Wide>(timing.begin) * kLinePeriodDen -
                                 static_cast<Wide>(frame) * kLinesPerFrame * kLinePeriodNumPs);
  return timing;
}

// Steps one frame with 64-bit sums instead of the wide product in of(). From begin 0 and error 0,
// the frame length of 14268123138 34/1007 ps rounds up to an end of 14268123139; the next frame
// then has error 1007 - 34 = 973, so its length comes out as 14268123138 and the rounding never
// accumulates.
Vga::FrameTiming Vga::FrameTiming::next() const {
  // 1007 (next begin - begin) = 449 * 32e9 + next error - error.
  constexpr std::uint64_t kFrameNumPs = std::uint64_t{kLinesPerFrame} * kLinePeriodNumPs;
  FrameTiming following;
  following.frame = frame + 1;
  following.begin = end;
  following.error = error + (end - begin) * kLinePeriodDen - kFrameNumPs;
  following.end = end + (kFrameNumPs + kLinePeriodDen - 1 - following.error) / kLinePeriodDen;
  return following;
}

// The status has its own timing because scan_timing_ moves to the next frame as soon as the
// retrace starts, while reads still fall in the old one. After a longer gap the frame is computed
// from t.
void Vga::locate_status_frame(Picoseconds t) const {
  // Reads come in time order: the frame after the last one is the usual case.
  const FrameTiming following = status_timing_.next();
  status_timing_ = following.holds(t) ? following : FrameTiming::of(frame_of(t));
}

// Works out the status at t together with the span of time over which it stays the same, and
// stores both, although the method is const. Bit 0 means the display is not active and bit 3 the
// vertical retrace, hence 09h during the retrace.
std::uint8_t Vga::status_piece_at(Picoseconds t) const {
  const FrameTiming& timing = timing_at(t);
  const std::uint64_t dots = timing.dots_at(t);
  const auto line = static_cast<int>(dots / kDotsPerLine);
  const auto dot = static_cast<int>(dots % kDotsPerLine);
  // The status and the span of the frame it holds for: the active part of a
  // displayed line, its blanking, the lines below the picture before, during
  // and after the retrace.
  const std::uint64_t line_dot = static_cast<std::uint64_t>(line) * kDotsPerLine;
  std::uint64_t from = 0, until = 0;
  std::uint8_t status = 0;
  if (line < kDisplayedLines) {
    const bool active = dot < kActiveDots;
    from = line_dot + (active ? 0 : kActiveDots);
    until = active ? line_dot + kActiveDots : line_dot + kDotsPerLine;
    status = active ? 0x00 : 0x01;
  } else if (line < kRetraceFirstLine) {
    from = std::uint64_t{kDisplayedLines} * kDotsPerLine;
    until = std::uint64_t{kRetraceFirstLine} * kDotsPerLine;
    status = 0x01;
  } else if (line < kRetraceFirstLine + kRetraceLines) {
    from = std::uint64_t{kRetraceFirstLine} * kDotsPerLine;
    until = std::uint64_t{kRetraceFirstLine + kRetraceLines} * kDotsPerLine;
    status = 0x09;
  } else {
    from = std::uint64_t{kRetraceFirstLine + kRetraceLines} * kDotsPerLine;
    until = kDotsPerFrame;
    status = 0x01;
  }
  status_from_ = timing.dot_start(from);
  // The last span ends exactly where the next frame begins, leaving no gap between the two.
  status_until_ = until == kDotsPerFrame ? timing.end : timing.dot_start(until);
  status_ = status;
  return status;
}

// ---- frame events ----

void Vga::schedule_phase() {
  // The phase names what the scan is waiting for: the frame's begin, the end of the displayed
  // lines, or the start of the retrace. scan_timing_ and phase_ must therefore be up to date
  // before this is called.
  switch (phase_) {
    case Phase::kBeforeFrame:
      phase_event_ps_ = scan_timing_.begin;
      break;
    case Phase::kDisplaying:
      phase_event_ps_ = scan_timing_.line_start(kDisplayedLines);
      break;
    case Phase::kAfterDisplay:
      phase_event_ps_ = scan_timing_.line_start(kRetraceFirstLine);
      break;
  }
  schedule_next_event();
}

// One event serves two purposes, told apart by time: before phase_event_ps_ it can only be the
// scan deadline. Each phase sets its successor and schedules it before calling the monitor's
// frame_started() or frame_finished(), so those find the next event in place.
void Vga::run_event() {
  if (now() < phase_event_ps_) {
    // The scan deadline: the next write to video memory scans first.
    memory_.scan_time_reached();
    schedule_next_event();
    return;
  }
  switch (phase_) {
    case Phase::kBeforeFrame:
      rendered_lines_ = 0;
      keeping_ = monitor_.looks_at(frame_);
      frames_[scanning_].begin(frame_, keeping_);
      // begin() has just emptied the frame's palettes, so the first shown line must add one even
      // if no colour changed.
      palette_changed_ = true;
      // A frame nobody looks at is never scanned: nothing waits for its lines.
      set_next_render(keeping_ ? scan_timing_.begin : kNever);
      phase_ = Phase::kDisplaying;
      schedule_phase();
      monitor_.frame_started(frame_);
      break;
    case Phase::kDisplaying:
      // Renders what no earlier change forced out; in a frame without changes that is the whole
      // picture, in one batch.
      if (keeping_) render_lines_until(kDisplayedLines);
      set_next_render(kNever);
      phase_ = Phase::kAfterDisplay;
      schedule_phase();
      // The next frame is scanned into the other buffer, so the finished picture stays whole until
      // the frame after that begins.
      scanning_ ^= 1;
      monitor_.frame_finished(frame_, last_frame());
      break;
    case Phase::kAfterDisplay:
      // The start address is latched at the start of vertical retrace.
      latched_start_ = crtc_.start_address();
      // A start address written from now on waits for the next retrace. The frame number and its
      // timing advance together here, well before the new frame begins.
      ++frame_;
      scan_timing_ = scan_timing_.next();
      phase_ = Phase::kBeforeFrame;
      schedule_phase();
      break;
  }
}

// ---- scan-out ----

void Vga::scan_due_lines() {
  if (phase_ != Phase::kDisplaying) {
    set_next_render(kNever);
    return;
  }
  const Picoseconds t = now();
  int started = 0;
  if (t >= scan_timing_.end) {
    started = kDisplayedLines;
  } else if (t >= scan_timing_.begin) {
    started = static_cast<int>(scan_timing_.dots_at(t) / kDotsPerLine) + 1;
  }
  render_lines_until(std::min(started, kDisplayedLines));
  set_next_render(rendered_lines_ < kDisplayedLines ? scan_timing_.line_start(rendered_lines_)
                                                    : kNever);
}

void Vga::render_lines_until(int end_line) {
  // A line shares the cells of an earlier one only within one batch: between
  // two batches something shown may have changed.
  fetched_line_ = -1;
  // The settings are taken once for the batch, which also keeps them constant while lines share
  // fetched cells.
  if (scan_settings_stale_) take_scan_settings();
  while (rendered_lines_ < end_line) render_line(rendered_lines_++);
}

// Decodes the registers once into the form the line loop uses, so unchanged registers cost nothing
// per line.
void Vga::take_scan_settings() {
  ScanSettings& s = scan_;
  s.shown = attribute::PaletteAddressSource::of(attr_address_) && graphics_mode();
  s.address_shift = static_cast<std::uint8_t>(crtc_.address_shift());
  s.wrap_bit = crtc_.get<crtc::AddressWrapSelect>() ? 15 : 13;
  // Repeats the mask in all four bytes, so one AND masks a cell's four pixels: 0Fh becomes
  // 0F0F0F0Fh.
  s.pel_mask = pel_mask_ * 0x01010101u;
  s.cells = std::min<int>(static_cast<int>(crtc_.characters_per_line()), Picture::kWidth / 4);
  s.width = static_cast<std::uint16_t>(4 * s.cells);
  // A pixel is two panning steps wide here: register values 0, 2, 4 and 6 pan by 0, 1, 2 and 3
  // pixels.
  s.pan = static_cast<std::uint16_t>(attr_.get<attribute::HorizontalPelPanning>() >> 1 & 3);
  s.split_unpanned = attr_.get<attribute::PelPanningCompatibility>() != 0;
  s.line_compare = crtc_.line_compare();
  s.maximum_scan_line = crtc_.get<crtc::MaximumScanLine>();
  s.double_scan = crtc_.get<crtc::DoubleScan>() != 0;
  // In address counter steps: an offset of 40 advances a row by 80.
  s.row_step = static_cast<std::uint16_t>(2 * crtc_.get<crtc::Offset>());
  scan_settings_stale_ = false;
}

// Uses the start address latched at the last retrace, not the CRTC's present one, so a page flip
// cannot tear the picture.
void Vga::start_scan() {
  row_start_ = latched_start_;
  row_scan_ = crtc_.get<crtc::PresetRowScan>();
  second_scan_ = false;
  split_ = false;
}

inline void Vga::end_scan_line(int line) {
  // Checked before the row counting because it overrides it: the matching line still shows the
  // upper part, and the line after it starts at address 0.
  if (static_cast<unsigned>(line) == scan_.line_compare) {
    row_start_ = 0;
    row_scan_ = 0;
    second_scan_ = false;
    split_ = true;
    return;
  }
  if (scan_.double_scan) {
    second_scan_ = !second_scan_;
    if (second_scan_) return;
  }
  if (row_scan_ == scan_.maximum_scan_line) {
    row_scan_ = 0;
    row_start_ = static_cast<std::uint16_t>(row_start_ + scan_.row_step);
  } else {
    // The mask lets a preset row scan above the maximum wrap round to 0 and still reach the
    // maximum.
    row_scan_ = (row_scan_ + 1) & crtc::MaximumScanLine::kMask;
  }
}

// Lines must come in order from 0, each once, as the counters build on the line before. They
// advance on blanked lines too, so a display turned on again mid-frame continues at the right row.
void Vga::render_line(int line) {
  if (line == 0) {
    start_scan();
  } else {
    end_scan_line(line - 1);
  }
  ScannedFrame& frame = frames_[scanning_];
  if (!scan_.shown) {
    // Blanked display, or text mode, which this adapter shows as a blank screen.
    frame.set_line(line, ScannedFrame::Line{});
    return;
  }
  // However many colours changed since the last shown line, they cost one palette, which keeps the
  // frame to at most one a line.
  if (palette_changed_) {
    palette_ = frame.add_palette(rgb_);
    palette_changed_ = false;
  }
  ScannedFrame::Line shown;
  shown.palette = palette_;
  shown.first = split_ && scan_.split_unpanned ? 0 : scan_.pan;
  shown.width = scan_.width;
  // A panned line begins inside its first cell and so ends inside an extra one: with 80 cells and
  // a pan of 3, pixels 3 to 322 reach into cell 80.
  const int cells = scan_.cells + (shown.first != 0 ? 1 : 0);
  if (fetched_line_ >= 0 && row_start_ == fetched_counter_ && cells == fetched_cells_) {
    shown.indices = static_cast<std::uint16_t>(fetched_line_);
  } else {
    fetch_cells(frame.indices_of(line), row_start_, cells);
    shown.indices = static_cast<std::uint16_t>(line);
    fetched_line_ = line;
    fetched_counter_ = row_start_;
    fetched_cells_ = cells;
  }
  frame.set_line(line, shown);
}

// A cell holds plane p in byte p, which is pixel 4i + p of the cells it
// shows: on a little-endian host a cell is stored as its four indices.
static_assert(std::endian::native == std::endian::little);

namespace {

// The cells of a whole line, 16 bytes at a time: for this size plain loads
// and stores beat both the library's memcpy and a string move.
constexpr int kLineCells = Picture::kWidth / 4;

// Moves four cells a turn, so kLineCells has to be a multiple of 4 or the last turn would run past
// the line.
void copy_line_cells(std::uint8_t* out, const std::uint32_t* from) {
  for (int i = 0; i < kLineCells; i += 4) {
    std::uint64_t low, high;
    std::memcpy(&low, from + i, sizeof low);
    std::memcpy(&high, from + i + 2, sizeof high);
    std::memcpy(out + 4 * i, &low, sizeof low);
    std::memcpy(out + 4 * i + 8, &high, sizeof high);
  }
}

}  // namespace

void Vga::fetch_cells(std::uint8_t* out, std::uint16_t counter, int cells) const {
  // The straight copy needs consecutive addresses, no masking and no wrap at 64 K cells. A counter
  // of FFF0h with 80 cells fails the last test and takes the loop below, where the 16-bit cast
  // carries on at 0.
  if (scan_.address_shift == 0 && scan_.pel_mask == 0xFFFFFFFFu && counter + cells <= 0x10000) {
    // Byte mode, as the tweaked mode scans: consecutive cells.
    const std::uint32_t* from = memory_.cells() + counter;
    if (cells == kLineCells || cells == kLineCells + 1) {
      copy_line_cells(out, from);
      // The extra cell of a panned line lies beyond what copy_line_cells() moves.
      if (cells > kLineCells) std::memcpy(out + 4 * kLineCells, from + kLineCells, 4);
    } else {
      std::memcpy(out, from, sizeof(std::uint32_t) * static_cast<unsigned>(cells));
    }
    return;
  }
  for (int i = 0; i < cells; ++i) {
    const auto value = static_cast<std::uint16_t>(counter + i);
    std::uint16_t address = value;
    // Doubleword mode multiplies the counter by 4 and drops the bits shifted out: 4001h gives
    // 0004h. Word mode doubles it and puts the wrap bit into bit 0: with wrap bit 13, 2001h gives
    // 4003h.
    if (scan_.address_shift == 2) {
      address = static_cast<std::uint16_t>(value << 2);
    } else if (scan_.address_shift == 1) {
      address = static_cast<std::uint16_t>(value << 1 | (value >> scan_.wrap_bit & 1));
    }
    const std::uint32_t cell = memory_.cell(address) & scan_.pel_mask;
    std::memcpy(out + 4 * i, &cell, sizeof cell);
  }
}

}  // namespace pc
