#include "platform/keyboard.h"

namespace pc {

namespace {

bool is_grey(PcKey key) {
  return (static_cast<std::uint16_t>(key) & 0xFF00) == 0xE000;
}
std::uint8_t make_code(PcKey key) {
  return static_cast<std::uint8_t>(key);
}
bool repeats(PcKey key) {
  return key != PcKey::kPause && key != PcKey::kPrintScreen;
}

constexpr PortRange kPorts[] = {{Keyboard::kDataPort, Keyboard::kPortB},
                                {Keyboard::kStatusPort, Keyboard::kStatusPort}};

}  // namespace

std::span<const PortRange> Keyboard::ports() const {
  return kPorts;
}

std::uint8_t Keyboard::read(std::uint16_t port) {
  switch (port) {
    case kDataPort:
      return read_data();
    case kPortB:
      return read_port_b();
    default:
      return read_status();
  }
}

void Keyboard::write(std::uint16_t port, std::uint8_t value) {
  // Commands to the keyboard (60h) and to the controller (64h) are not taken.
  if (port == kPortB) port_b_ = value;
}

void Keyboard::queue(std::uint8_t byte, Picoseconds now) {
  fifo_.push_back(byte);
  if (!output_full_ && next_byte_ps_ == kNever) schedule_next_byte(now);
}

void Keyboard::schedule_next_byte(Picoseconds earliest) {
  // A byte never follows the one read before it sooner than the byte gap.
  if (earliest < earliest_next_byte_ps_) earliest = earliest_next_byte_ps_;
  next_byte_ps_ = fifo_.empty() || output_full_ ? kNever : earliest;
  reschedule();
}

void Keyboard::send_make(PcKey key, Picoseconds now) {
  if (key == PcKey::kPrintScreen) {
    for (std::uint8_t b : {0xE0, 0x2A, 0xE0, 0x37}) queue(b, now);
  } else if (key == PcKey::kPause) {
    if (is_down(PcKey::kLeftCtrl) || is_down(PcKey::kRightCtrl)) {
      for (std::uint8_t b : {0xE0, 0x46, 0xE0, 0xC6}) queue(b, now);  // Break
    } else {
      for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) queue(b, now);
    }
  } else {
    if (is_grey(key)) queue(0xE0, now);
    queue(make_code(key), now);
  }
}

void Keyboard::send_break(PcKey key, Picoseconds now) {
  if (key == PcKey::kPause) return;  // Pause sends nothing on release
  if (key == PcKey::kPrintScreen) {
    for (std::uint8_t b : {0xE0, 0xB7, 0xE0, 0xAA}) queue(b, now);
    return;
  }
  if (is_grey(key)) queue(0xE0, now);
  queue(static_cast<std::uint8_t>(make_code(key) | 0x80), now);
}

void Keyboard::key_down(PcKey key, Picoseconds now) {
  if (!down_.insert(key).second) return;  // already down: host repeat is ignored
  send_make(key, now);
  if (repeats(key)) {
    typematic_active_ = true;
    typematic_key_ = key;
    typematic_origin_ps_ = now + kTypematicDelayPs;
    typematic_count_ = 0;
  } else {
    typematic_active_ = false;
  }
  update_typematic();
}

void Keyboard::key_up(PcKey key, Picoseconds now) {
  if (down_.erase(key) == 0) return;
  if (typematic_active_ && typematic_key_ == key) {
    typematic_active_ = false;
    update_typematic();
  }
  send_break(key, now);
}

void Keyboard::release_all(Picoseconds now) {
  while (!down_.empty()) key_up(*down_.begin(), now);
}

void Keyboard::send_bytes(const std::uint8_t* bytes, std::size_t count, Picoseconds now) {
  for (std::size_t i = 0; i < count; ++i) queue(bytes[i], now);
}

void Keyboard::update_typematic() {
  typematic_next_ps_ = typematic_active_
                           ? time_after_periods(typematic_origin_ps_, typematic_count_,
                                                kTypematicPeriodNumPs, kTypematicPeriodDen)
                           : kNever;
  reschedule();
}

void Keyboard::run_event() {
  const Picoseconds t = now();
  if (typematic_next_ps_ <= t) {
    ++typematic_count_;
    update_typematic();
    send_make(typematic_key_, t);
  }
  if (next_byte_ps_ <= t && !output_full_ && !fifo_.empty()) {
    output_ = fifo_.front();
    fifo_.pop_front();
    output_full_ = true;
    next_byte_ps_ = kNever;
    reschedule();
    irq1_.raise();
  }
}

std::uint8_t Keyboard::read_data() {
  if (output_full_) {
    const Picoseconds t = now();
    output_full_ = false;
    earliest_next_byte_ps_ = t + byte_gap_ps_;
    schedule_next_byte(t);
  }
  return output_;
}

std::uint8_t Keyboard::read_status() const {
  // Bit 0: output buffer full; bit 2: self-test passed; bit 4: keyboard enabled.
  return static_cast<std::uint8_t>((output_full_ ? 0x01 : 0x00) | 0x14);
}

}  // namespace pc
