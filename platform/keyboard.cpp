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

}  // namespace

void Keyboard::queue(std::uint8_t byte, Picoseconds now) {
  fifo_.push_back(byte);
  if (!output_full_ && next_byte_ps_ == kNever) schedule_next_byte(now);
}

void Keyboard::schedule_next_byte(Picoseconds earliest) {
  // A byte never follows the one read before it sooner than the byte gap.
  if (earliest < earliest_next_byte_ps_) earliest = earliest_next_byte_ps_;
  next_byte_ps_ = fifo_.empty() || output_full_ ? kNever : earliest;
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
}

bool Keyboard::run_event(Picoseconds now) {
  if (typematic_next_ps_ <= now) {
    ++typematic_count_;
    update_typematic();
    send_make(typematic_key_, now);
  }
  if (next_byte_ps_ <= now && !output_full_ && !fifo_.empty()) {
    output_ = fifo_.front();
    fifo_.pop_front();
    output_full_ = true;
    next_byte_ps_ = kNever;
    return true;
  }
  return false;
}

std::uint8_t Keyboard::read_data(Picoseconds now) {
  if (output_full_) {
    output_full_ = false;
    earliest_next_byte_ps_ = now + byte_gap_ps_;
    schedule_next_byte(now);
  }
  return output_;
}

std::uint8_t Keyboard::read_status() const {
  // Bit 0: output buffer full; bit 2: self-test passed; bit 4: keyboard enabled.
  return static_cast<std::uint8_t>((output_full_ ? 0x01 : 0x00) | 0x14);
}

}  // namespace pc
