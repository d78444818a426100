/*
 * Keeps the machine's time and turns due timers into interrupts. Ports and timers are entered in
 * tables once, at construction; after that advance_to steps the clock from one due time to the
 * next and fires the timers, and deliver_interrupts turns the requests they raise into calls of
 * far routines. next_event_, kept by timer_moved, tells how far the clock may go in one step,
 * while the interrupt flag and depth decide when a request or a stop gets through.
 */
#include "platform/machine.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace pc {

Machine* Machine::current_ = nullptr;
int Machine::exit_code_ = -1;

Machine::Machine(std::filesystem::path current_directory) : dos_(std::move(current_directory)) {
  wire_ports();
  wire_timers();
  bios::install(*this);
  make_current();
}

Machine::~Machine() {
  if (current_ == this) {
    current_ = nullptr;
    VideoWindow::set_current(nullptr);
  }
}

void Machine::make_current() {
  current_ = this;
  VideoWindow::set_current(&vga_.memory());
}

void Machine::wire_ports() {
  for_each_device([this](Device& device) {
    for (const PortRange& range : device.ports()) {
      for (unsigned port = range.first; port <= range.last; ++port) {
        if (port >= kDecodedPorts || port_table_[port] != nullptr) {
          throw std::logic_error("port " + std::to_string(port) +
                                 " is beyond the decoded ports or answered twice");
        }
        port_table_[port] = &device;
      }
    }
  });
  // A word write goes to one device's handler only where that device answers both its ports.
  for_each_device([this](Device& device) {
    for (const Device::WordPort& word : device.word_ports()) {
      const unsigned port = word.port;
      // Port 3FFh cannot be a word port, since its high byte would fall on 400h, outside the
      // table; testing that first also keeps the indexing after it within bounds.
      if (port + 1 >= kDecodedPorts || port_table_[port] != &device ||
          port_table_[port + 1] != &device || word_handlers_[port].write != nullptr ||
          word.write == nullptr) {
        throw std::logic_error("word port " + std::to_string(port) +
                               " and the port above are not both its device's, or taken twice");
      }
      word_handlers_[port] = {word.write, &device};
    }
  });
}

void Machine::wire_timers() {
  for_each_device([this](Device& device) {
    for (Timer* timer : device.timers()) {
      if (timer_count_ == kMaxTimers) throw std::logic_error("more timers than the machine keeps");
      timers_[timer_count_++] = timer;
      timer->watch(this);
      if (timer->due() < next_event_) set_next_event(timer->due());
    }
  });
}

// The offset wraps within the segment: a word at offset FFFFh takes its high byte from offset 0 of
// the same segment.
std::uint16_t Machine::read_word(std::uint16_t segment, std::uint16_t offset) const {
  return static_cast<std::uint16_t>(
      read_byte(segment, offset) | read_byte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void Machine::write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write_byte(segment, offset, static_cast<std::uint8_t>(value));
  write_byte(segment, static_cast<std::uint16_t>(offset + 1),
             static_cast<std::uint8_t>(value >> 8));
}

// Each vector takes four bytes in segment 0: for number 21h the offset is read from 84h and the
// segment from 86h, which lands in the upper 16 bits.
std::uint32_t Machine::vector(int number) const {
  auto offset = static_cast<std::uint16_t>((number & 0xFF) * 4);
  return static_cast<std::uint32_t>(read_word(0, static_cast<std::uint16_t>(offset + 2))) << 16 |
         read_word(0, offset);
}

void Machine::set_vector(int number, std::uint32_t far_address) {
  auto offset = static_cast<std::uint16_t>((number & 0xFF) * 4);
  write_word(0, offset, static_cast<std::uint16_t>(far_address));
  write_word(0, static_cast<std::uint16_t>(offset + 2),
             static_cast<std::uint16_t>(far_address >> 16));
}

// New routines get 1000:0100, 1000:0110 and so on in order of first request; one already known,
// also through place_routine, keeps its address.
std::uint32_t Machine::far_address(FarRoutine routine) {
  auto found = addresses_.find(routine);
  if (found != addresses_.end()) return found->second;
  std::uint32_t address = 0x10000000u | next_routine_offset_;
  next_routine_offset_ = static_cast<std::uint16_t>(next_routine_offset_ + 0x10);
  place_routine(address, routine);
  return address;
}

void Machine::place_routine(std::uint32_t far_address, FarRoutine routine) {
  addresses_[routine] = far_address;
  routines_[far_address] = routine;
}

// The lookup is by exact segment and offset, so another pair for the same linear address does not
// match. An address without a routine does nothing.
void Machine::call_far(std::uint32_t far_address) {
  auto found = routines_.find(far_address);
  if (found != routines_.end()) found->second();
}

std::uint8_t* Machine::zeroed_memory() {
  void* memory = std::calloc(1 << 20, 1);
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(memory);
}

// ---- time and timers ----

void Machine::timer_moved(const Timer& timer, Picoseconds was) {
  // A change that neither undercuts next_event_ nor moves a timer that was due then needs no scan.
  if (timer.due() < next_event_) {
    set_next_event(timer.due());
  } else if (was == next_event_) {
    // The earliest timer moved later: the earliest of all is found again.
    Picoseconds next = kNever;
    for (std::size_t i = 0; i < timer_count_; ++i) {
      if (timers_[i]->due() < next) next = timers_[i]->due();
    }
    set_next_event(next);
  }
}

void Machine::run_due_timers() {
  if (running_timers_) return;  // a front end callback setting timers: the loop below takes them
  running_timers_ = true;
  const Picoseconds now = clock_.now();
  // The first timer in order that is due runs; then all are looked at again.
  for (std::size_t i = 0; i < timer_count_;) {
    if (timers_[i]->due() <= now) {
      timers_[i]->fire();
      // Starting over lets a timer earlier in the order, made due by this one, run before later
      // ones. A fired timer has to end up due after now, or this loop does not end.
      i = 0;
    } else {
      ++i;
    }
  }
  running_timers_ = false;
}

void Machine::advance_to(Picoseconds t) {
  for (;;) {
    // Read afresh each round, as the timers just run may have set nearer ones. With the clock at
    // 10 µs, t at 11 µs and a timer due at 10.4 µs, that timer runs at 10.4 µs before the clock
    // reaches 11 µs.
    const Picoseconds next = next_event_;
    if (next > t) break;
    clock_.advance_to(next);
    run_due_timers();
  }
  clock_.advance_to(t);
}

void Machine::frame_started(std::uint64_t frame) {
  if (front_end_ != nullptr) front_end_->frame_started(*this, frame);
}

void Machine::frame_finished(std::uint64_t frame, const ScannedFrame& scanned) {
  ++frames_finished_;
  if (front_end_ != nullptr) front_end_->frame_finished(*this, frame, scanned);
}

bool Machine::looks_at(std::uint64_t frame) {
  // Without a front end, whoever drives the machine may look at any frame.
  return front_end_ == nullptr || front_end_->looks_at(frame);
}

void Machine::deliver_interrupts() {
  while (interrupt_flag_) {
    int irq = pic_.deliverable();
    if (irq < 0) return;
    const int number = pic_.acknowledge(irq);  // the vector base (ICW2) + the line
    // The CPU clears the flag on entry; the return from interrupt restores it.
    interrupt_flag_ = false;
    // The depth keeps check_stop from ending the program inside a routine. A routine that enables
    // interrupts can itself be interrupted, which takes the depth to 2.
    ++interrupt_depth_;
    call_far(vector(number));
    --interrupt_depth_;
    interrupt_flag_ = true;
  }
}

void Machine::check_stop() {
  // Once the exit sequence runs, a further stop request has nothing left to end.
  if (!stop_requested_ || stop_held_ || interrupt_depth_ != 0 || running_timers_ ||
      exit_code_ >= 0) {
    return;
  }
  // Cleared before the handler runs, so that poll points inside the handler do not start it again.
  stop_requested_ = false;
  if (stop_handler_) {
    stop_handler_();
  } else {
    exit_process(0);
  }
}

void Machine::exit_process(int code) {
  // Recorded before the exit sequence, whose routines may still reach poll points: a code of 0 or
  // more makes check_stop ignore stop requests there. std::exit does not unwind the stack, so the
  // callers' local objects are not destroyed.
  exit_code_ = code;
  std::exit(code);
}

void Machine::enable_interrupts() {
  interrupt_flag_ = true;
  deliver_interrupts();
  check_stop();
}

void Machine::idle() {
  // Time stands still when a request can be delivered at once. With the flag clear it moves on
  // regardless, and the request waits.
  if (!interrupt_flag_ || pic_.deliverable() < 0) {
    const Picoseconds next = next_event_;
    // With no timer set, time moves by one access instead of jumping to kNever.
    advance_to(next == kNever ? clock_.now() + kPortAccessPs : next);
  }
  deliver_interrupts();
  check_stop();
}

// Delivers after each step, so a routine runs at its interrupt's time and not at t. Port accesses
// in routines cost time too and can carry the clock past t. A stop request stays pending here.
void Machine::run_until(Picoseconds t) {
  while (clock_.now() < t) {
    const Picoseconds next = next_event_;
    advance_to(next < t ? next : t);
    deliver_interrupts();
  }
  deliver_interrupts();
}

void Machine::run_until_frame_finished(std::uint64_t frame) {
  // Waiting for frame 2 ends when the count reaches 3, or at once if it already has.
  while (frames_finished_ < frame + 1) {
    advance_to(next_event_);
    deliver_interrupts();
  }
}

// ---- ports ----

void Machine::log_access(std::uint16_t port, std::uint8_t value, bool write) {
  port_log_->push_back({port, value, write});
}

std::uint8_t Machine::in_other(std::uint16_t port) {
  begin_access();
  const std::uint8_t value = read_port(port);
  if (port_log_ != nullptr) log_access(port, value, false);
  end_access();
  return value;
}

void Machine::out_other(std::uint16_t port, std::uint8_t value) {
  begin_access();
  if (port_log_ != nullptr) log_access(port, value, true);
  write_port(port, value);
  end_access();
}

void Machine::out_word_other(std::uint16_t port, std::uint16_t value) {
  begin_access();
  // Value 0F02h written to port 3C4h puts 02h on 3C4h and 0Fh on 3C5h.
  const auto low = static_cast<std::uint8_t>(value);
  const auto high = static_cast<std::uint8_t>(value >> 8);
  const auto high_port = static_cast<std::uint16_t>(port + 1);
  if (port_log_ != nullptr) {
    log_access(port, low, true);
    log_access(high_port, high, true);
  }
  // A logged word write still goes to its handler, as it would unlogged.
  const WordHandler* handler = port < kDecodedPorts ? &word_handlers_[port] : nullptr;
  if (handler != nullptr && handler->write != nullptr) {
    handler->write(*handler->device, low, high);
  } else {
    write_port(port, low);
    write_port(high_port, high);
  }
  end_access();
}

std::uint16_t Machine::in_word(std::uint16_t port) {
  begin_access();
  const auto high_port = static_cast<std::uint16_t>(port + 1);
  const std::uint8_t low = read_port(port);
  const std::uint8_t high = read_port(high_port);
  if (port_log_ != nullptr) {
    log_access(port, low, false);
    log_access(high_port, high, false);
  }
  end_access();
  return static_cast<std::uint16_t>(low | high << 8);
}

// ---- software interrupts ----

std::uint16_t Machine::software_interrupt(int number, Registers& regs) {
  begin_access();
  // The services are called directly, not through the vector table, so set_vector does not
  // redirect them. Other numbers leave the registers as they were.
  switch (number) {
    case 0x10:
      bios::video_service(*this, regs);
      break;
    case 0x21:
      dos_.call(regs);
      break;
    default:
      break;
  }
  end_access();
  return regs.ax;
}

}  // namespace pc
