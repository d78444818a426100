/*
 * Runs the frame as a cycle of three phases, each of which arms the timer for the next, and scans
 * lines lazily between them. A scan happens when something visible is about to change or when the
 * display ends, so many lines can be made in one batch. next_scan_ps_ and the memory's pending
 * flag carry the same deadline, one for register changes and one for processor writes.
 */
#include "platform/vga/vga.h"

#include <algorithm>

namespace pc {

Vga::Vga(const VirtualClock& clock, Monitor& monitor)
    : Device(clock), monitor_(monitor), memory_(*this) {
  schedule_phase();
}

// The due lines are scanned before the store, so that they still show the old byte.
void Vga::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  before_visible_change();
  memory_.set_plane_byte(plane, offset, value);
}

// ---- the frame phase ----

void Vga::schedule_phase() {
  switch (phase_) {
    case Phase::kBeforeFrame:
      frame_phase_timer_.set(scan_timing_.begin);
      break;
    case Phase::kDisplaying:
      frame_phase_timer_.set(scan_timing_.line_start(kDisplayedLines));
      break;
    case Phase::kAfterDisplay:
      frame_phase_timer_.set(scan_timing_.line_start(kRetraceFirstLine));
      break;
  }
}

void Vga::frame_phase() {
  switch (phase_) {
    case Phase::kBeforeFrame: {
      const bool kept = monitor_.looks_at(frame_);
      scan_out_.begin_frame(frame_, kept, latched_start_);
      palette_changed_ = true;
      // A frame nobody looks at is never scanned: nothing waits for its lines.
      set_next_scan(kept ? scan_timing_.begin : kNever);
      // The phase moves on before schedule_phase(), which picks the next time from it.
      phase_ = Phase::kDisplaying;
      schedule_phase();
      monitor_.frame_started(frame_);
      break;
    }
    case Phase::kDisplaying:
      // Lines that no change forced out are scanned here, before finish_frame() closes the
      // picture.
      if (scan_out_.keeping()) scan_until(kDisplayedLines);
      set_next_scan(kNever);
      phase_ = Phase::kAfterDisplay;
      schedule_phase();
      scan_out_.finish_frame();
      monitor_.frame_finished(frame_, last_frame());
      break;
    case Phase::kAfterDisplay:
      // The start address is latched at the start of vertical retrace.
      latched_start_ = crtc_.start_address();
      ++frame_;
      // Moves together with frame_, whose times it holds, and before schedule_phase() reads the
      // new begin.
      scan_timing_ = scan_timing_.next();
      phase_ = Phase::kBeforeFrame;
      schedule_phase();
      break;
  }
}

// ---- scanning the due lines ----

void Vga::set_next_scan(Picoseconds t) {
  next_scan_ps_ = t;
  // A time already reached marks the memory at once instead of waiting for the timer.
  const bool due = now() >= t;
  memory_.set_scan_pending(due);
  if (due) {
    scan_deadline_timer_.stop();
  } else {
    scan_deadline_timer_.set(t);
  }
}

void Vga::scan_deadline() {
  // The next write to video memory scans first.
  memory_.set_scan_pending(true);
}

void Vga::scan_due_lines() {
  if (phase_ != Phase::kDisplaying) {
    set_next_scan(kNever);
    return;
  }
  // A line is scanned once its time has begun.
  const Picoseconds t = now();
  int begun = 0;
  // The clock can be past this frame before its phase timer has run; dots_at() only takes times
  // within the frame.
  if (t >= scan_timing_.end) {
    begun = kDisplayedLines;
  } else if (t >= scan_timing_.begin) {
    begun = static_cast<int>(scan_timing_.dots_at(t) / kDotsPerLine) + 1;
  }
  scan_until(std::min(begun, kDisplayedLines));
  const int scanned = scan_out_.scanned_lines();
  set_next_scan(scanned < kDisplayedLines ? scan_timing_.line_start(scanned) : kNever);
}

void Vga::scan_until(int end_line) {
  // Rebuilt once per batch, however many registers changed since the last.
  if (scan_settings_stale_) {
    scan_settings_ = scan_settings();
    scan_settings_stale_ = false;
  }
  scan_out_.scan_until(end_line, scan_settings_, rgb_, palette_changed_);
}

}  // namespace pc
