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
  for_each_device([this](Device& device) { device.watch_events(this); });
  rescheduled();
  install_bios();
  make_current();
}

Machine::~Machine() {
  if (current_ == this) {
    current_ = nullptr;
    VideoMemory::set_current(nullptr);
  }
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
}

void Machine::install_bios() {
  // Power-on state as DOS leaves it: text mode 03h, the BIOS timer rate
  // (count 0), the BIOS handlers of interrupts 08h and 09h, interrupts enabled.
  routines_[kBiosTimerHandler] = &Machine::bios_timer_interrupt;
  addresses_[&Machine::bios_timer_interrupt] = kBiosTimerHandler;
  routines_[kBiosKeyboardHandler] = &Machine::bios_keyboard_interrupt;
  addresses_[&Machine::bios_keyboard_interrupt] = kBiosKeyboardHandler;
  set_vector(0x08, kBiosTimerHandler);
  set_vector(0x09, kBiosKeyboardHandler);
  write_byte(0x0040, 0x0049, 0x03);  // current video mode
  write_byte(0x0040, 0x004A, 80);    // text columns
}

void Machine::bios_timer_interrupt() {
  Machine& machine = current();
  std::uint32_t ticks = machine.bios_time_of_day() + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    machine.write_byte(0x0040, 0x0070, 1);  // midnight passed
  }
  machine.write_word(0x0040, 0x006C, static_cast<std::uint16_t>(ticks));
  machine.write_word(0x0040, 0x006E, static_cast<std::uint16_t>(ticks >> 16));
  machine.out(0x20, 0x20);
}

void Machine::bios_keyboard_interrupt() {
  // The BIOS takes the byte and acknowledges it; its key buffer is not emulated.
  Machine& machine = current();
  machine.in(0x60);
  std::uint8_t port_b = machine.in(0x61);
  machine.out(0x61, port_b | 0x80);
  machine.out(0x61, port_b);
  machine.out(0x20, 0x20);
}

std::uint16_t Machine::read_word(std::uint16_t segment, std::uint16_t offset) const {
  return static_cast<std::uint16_t>(
      read_byte(segment, offset) | read_byte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void Machine::write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write_byte(segment, offset, static_cast<std::uint8_t>(value));
  write_byte(segment, static_cast<std::uint16_t>(offset + 1),
             static_cast<std::uint8_t>(value >> 8));
}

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

std::uint32_t Machine::bios_time_of_day() const {
  return static_cast<std::uint32_t>(read_word(0x0040, 0x006E)) << 16 | read_word(0x0040, 0x006C);
}

std::uint32_t Machine::far_address(FarRoutine routine) {
  auto found = addresses_.find(routine);
  if (found != addresses_.end()) return found->second;
  std::uint32_t address = 0x10000000u | next_routine_offset_;
  next_routine_offset_ = static_cast<std::uint16_t>(next_routine_offset_ + 0x10);
  addresses_[routine] = address;
  routines_[address] = routine;
  return address;
}

void Machine::call_far(std::uint32_t far_address) {
  auto found = routines_.find(far_address);
  if (found != routines_.end()) found->second();
}

// ---- time and events ----

std::uint8_t* Machine::zeroed_memory() {
  void* memory = std::calloc(1 << 20, 1);
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(memory);
}

void Machine::run_due_events() {
  if (running_events_) return;  // a front end callback adding events: the loop below takes them
  running_events_ = true;
  const Picoseconds now = clock_.now();
  // The first device in order whose event is due runs it; then all are asked again.
  for (bool ran = true; ran;) {
    ran = false;
    for_each_device([&ran, now](Device& device) {
      if (!ran && device.next_event() <= now) {
        device.run_event();
        ran = true;
      }
    });
  }
  running_events_ = false;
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

void Machine::advance_to(Picoseconds t) {
  for (;;) {
    Picoseconds next = next_event();
    if (next > t) break;
    clock_.advance_to(next);
    run_due_events();
  }
  clock_.advance_to(t);
}

void Machine::deliver_interrupts() {
  while (interrupt_flag_) {
    int irq = pic_.deliverable();
    if (irq < 0) return;
    const int number = pic_.acknowledge(irq);  // the vector base (ICW2) + the line
    // The CPU clears the flag on entry; the return from interrupt restores it.
    interrupt_flag_ = false;
    ++interrupt_depth_;
    call_far(vector(number));
    --interrupt_depth_;
    interrupt_flag_ = true;
  }
}

void Machine::check_stop() {
  // Once the exit sequence runs, a further stop request has nothing left to end.
  if (!stop_requested_ || stop_held_ || interrupt_depth_ != 0 || running_events_ ||
      exit_code_ >= 0) {
    return;
  }
  stop_requested_ = false;
  if (stop_handler_) {
    stop_handler_();
  } else {
    exit_process(0);
  }
}

void Machine::exit_process(int code) {
  exit_code_ = code;
  std::exit(code);
}

void Machine::enable_interrupts() {
  interrupt_flag_ = true;
  deliver_interrupts();
  check_stop();
}

void Machine::idle() {
  if (!interrupt_flag_ || pic_.deliverable() < 0) {
    Picoseconds next = next_event();
    advance_to(next == kNever ? clock_.now() + kPortAccessPs : next);
  }
  deliver_interrupts();
  check_stop();
}

void Machine::run_until(Picoseconds t) {
  while (clock_.now() < t) {
    Picoseconds next = next_event();
    advance_to(next < t ? next : t);
    deliver_interrupts();
  }
  deliver_interrupts();
}

void Machine::run_until_frame_finished(std::uint64_t frame) {
  while (frames_finished_ < frame + 1) {
    advance_to(next_event());
    deliver_interrupts();
  }
}

// ---- ports ----

void Machine::out_word_other(std::uint16_t port, std::uint8_t low, std::uint8_t high) {
  poll(kPortAccessPs);
  const auto high_port = static_cast<std::uint16_t>(port + 1);
  if (port_log_ != nullptr) {
    log_access(port, low, true);
    log_access(high_port, high, true);
  }
  Device* device = device_at(port);
  if (device != nullptr && device == device_at(high_port)) {
    device->write_pair(port, low, high);
  } else {
    write_port(port, low);
    write_port(high_port, high);
  }
  after_access();
}

void Machine::log_access(std::uint16_t port, std::uint8_t value, bool write) {
  port_log_->push_back({port, value, write});
}

std::uint16_t Machine::in_word(std::uint16_t port) {
  poll(kPortAccessPs);
  const auto high_port = static_cast<std::uint16_t>(port + 1);
  const std::uint8_t low = read_port(port);
  const std::uint8_t high = read_port(high_port);
  if (port_log_ != nullptr) {
    log_access(port, low, false);
    log_access(high_port, high, false);
  }
  after_access();
  return static_cast<std::uint16_t>(low | high << 8);
}

// ---- software interrupts ----

std::uint16_t Machine::software_interrupt(int number, Registers& regs) {
  poll(kPortAccessPs);
  switch (number) {
    case 0x10:
      video_service(regs);
      break;
    case 0x21:
      dos_.call(regs);
      break;
    default:
      break;
  }
  deliver_interrupts();
  check_stop();
  return regs.ax;
}

void Machine::video_service(Registers& regs) {
  switch (regs.ah()) {
    case 0x00: {
      // Bit 7 of the mode number keeps video memory; the BIOS notes it in
      // bit 7 of 0040:0087 and gives it back with the mode (AH = 0Fh).
      const bool keep_memory = (regs.al() & 0x80) != 0;
      std::uint8_t mode = regs.al() & 0x7F;
      if (mode != 0x13) mode = 0x03;  // the text mode stands for every mode but 13h
      vga_.set_mode(mode, keep_memory);
      write_byte(0x0040, 0x0049, mode);
      write_byte(0x0040, 0x004A, mode == 0x13 ? 40 : 80);
      write_byte(0x0040, 0x0087,
                 static_cast<std::uint8_t>((read_byte(0x0040, 0x0087) & 0x7F) |
                                           (keep_memory ? 0x80 : 0x00)));
      break;
    }
    case 0x0F:
      regs.set_al(static_cast<std::uint8_t>(read_byte(0x0040, 0x0049) |
                                            (read_byte(0x0040, 0x0087) & 0x80)));
      regs.set_ah(read_byte(0x0040, 0x004A));
      break;
    default:
      break;
  }
}

}  // namespace pc
