// The PC that the library runs on: clock, interrupt flag, the devices
// (interrupt controller, interval timer, keyboard, VGA), real-mode memory with
// the vector table and the BIOS data area, far routines, the BIOS services and
// DOS.
//
// Each device has the shape of platform/device.h. The machine keeps a table
// of the ports 000h to 3FFh that the PC's devices decode, each naming the
// device that answers it (nothing answers the others: a read gives FFh), and
// one loop over its devices for their events.
//
// Time moves only at poll points: every port access costs kPortAccessPs (a
// 16-bit access too: the bus splits it into its two bytes, port and port + 1,
// within the one access), and the idle point (the program's HLT) jumps to the
// next device event. After each poll point the events that have come due are
// run, the earliest first and at one time in the order of the devices, and
// pending interrupt requests are delivered when the interrupt flag is set.
// Delivery reads the vector from 0000:0000 (offset, then segment), clears the
// flag, calls the far routine registered there and restores the flag on return.
//
// One machine is current at a time; the library's calls reach it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/dos.h"
#include "platform/front_end.h"
#include "platform/interrupt_controller.h"
#include "platform/interval_timer.h"
#include "platform/keyboard.h"
#include "platform/registers.h"
#include "platform/stop_hold.h"
#include "platform/vga.h"

namespace pc {

using FarRoutine = void (*)();

// One port access, as a log records it for tests.
struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

class Machine final : private Monitor, private EventWatcher {
 public:
  static constexpr Picoseconds kPortAccessPs = kPicosecondsPerMicrosecond;
  // The BIOS's own handlers sit at their usual addresses.
  static constexpr std::uint32_t kBiosTimerHandler = 0xF000FEA5;
  static constexpr std::uint32_t kBiosKeyboardHandler = 0xF000E987;
  static constexpr std::uint32_t kBiosTimeOfDay = 0x046C;  // 0040:006C, linear
  static constexpr std::uint32_t kTicksPerDay = 0x1800B0;

  explicit Machine(std::filesystem::path current_directory = std::filesystem::current_path());
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the library's calls reach.
  static Machine& current() { return *current_; }
  static bool has_current() { return current_ != nullptr; }
  void make_current() {
    current_ = this;
    VideoMemory::set_current(&vga_.memory());
  }

  // Devices.
  Picoseconds now() const { return clock_.now(); }
  Vga& vga() { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  InterruptController& pic() { return pic_; }
  IntervalTimer& timer() { return timer_; }
  const Dos& dos() const { return dos_; }

  // Poll points: port accesses and the idle point.
  std::uint8_t in(std::uint16_t port) {
    poll(kPortAccessPs);
    std::uint8_t value = read_port(port);
    if (port_log_ != nullptr) log_access(port, value, false);
    after_access();
    return value;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    poll(kPortAccessPs);
    if (port_log_ != nullptr) log_access(port, value, true);
    write_port(port, value);
    after_access();
  }
  std::uint16_t in_word(std::uint16_t port);
  void out_word(std::uint16_t port, std::uint16_t value) {
    const auto low = static_cast<std::uint8_t>(value);
    const auto high = static_cast<std::uint8_t>(value >> 8);
    // A drawing loop's plane selects, with no event due and no log: a few instructions
    // and no call. Everything else takes the whole path.
    const Picoseconds t = clock_.now() + kPortAccessPs;
    if (t < next_event_ && port_log_ == nullptr && Vga::selects_plane(port, low)) {
      clock_.advance_to(t);
      vga_.write_pair(port, low, high);
      if ((interrupt_flag_ && pic_.requests() != 0) || stop_requested_) after_access();
      return;
    }
    out_word_other(port, low, high);
  }
  void idle();

  // Records every port access (a word access as its two bytes) while set; nullptr stops.
  void set_port_log(std::vector<PortAccess>* log) { port_log_ = log; }

  // Interrupt flag.
  void disable_interrupts() { interrupt_flag_ = false; }
  void enable_interrupts();
  bool interrupts_enabled() const { return interrupt_flag_; }
  int interrupt_depth() const { return interrupt_depth_; }

  // Software interrupts: 10h video, 21h DOS. Returns AX after the call.
  std::uint16_t software_interrupt(int number, Registers& regs);

  // Real-mode memory (the first megabyte), addressed by segment and offset.
  std::uint8_t read_byte(std::uint16_t segment, std::uint16_t offset) const {
    return memory_[linear(segment, offset)];
  }
  void write_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    memory_[linear(segment, offset)] = value;
  }
  std::uint16_t read_word(std::uint16_t segment, std::uint16_t offset) const;
  void write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  std::uint32_t vector(int number) const;
  void set_vector(int number, std::uint32_t far_address);
  std::uint32_t bios_time_of_day() const;

  // Far routines: a routine gets a far address once; calling the address calls it.
  std::uint32_t far_address(FarRoutine routine);
  void call_far(std::uint32_t far_address);

  // Front end and run control.
  void attach_front_end(FrontEnd* front_end) { front_end_ = front_end; }
  FrontEnd* front_end() const { return front_end_; }
  // Asks the program to end: at the next poll point outside any interrupt
  // routine the stop handler runs (by default std::exit(0), the exit sequence).
  void request_stop() { stop_requested_ = true; }
  bool stop_requested() const { return stop_requested_; }
  void set_stop_handler(std::function<void()> handler) { stop_handler_ = std::move(handler); }
  // The program is ending on an error with its own exit code: from now on a
  // stop request is not honoured, so it cannot turn the failure into a normal end.
  void hold_stop_requests() { stop_held_ = true; }
  // The run time's exit(): records the code, then std::exit runs the exit
  // sequence (atexit routines, global destructors) and ends the process.
  [[noreturn]] void exit_process(int code);
  // The code passed to exit_process, or -1 while none was.
  static int exit_code() { return exit_code_; }

  // Runs the machine with the program idle (as if it sat in HLT) until time t.
  void run_until(Picoseconds t);
  // Runs idle until `frame` has been finished (its picture is complete).
  void run_until_frame_finished(std::uint64_t frame);
  std::uint64_t frames_finished() const { return frames_finished_; }
  // The earliest event of all devices, kept as they reschedule.
  Picoseconds next_event() const { return next_event_; }

 private:
  // The ports the PC's devices decode.
  static constexpr std::size_t kDecodedPorts = 0x400;

  static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  }
  Device* device_at(std::uint16_t port) const {
    return port < kDecodedPorts ? port_table_[port] : nullptr;
  }
  std::uint8_t read_port(std::uint16_t port) {
    Device* device = device_at(port);
    return device != nullptr ? device->read(port) : 0xFF;
  }
  void write_port(std::uint16_t port, std::uint8_t value) {
    Device* device = device_at(port);
    if (device != nullptr) device->write(port, value);
  }
  // Kept out of line, so that the port accesses above stay short.
  void out_word_other(std::uint16_t port, std::uint8_t low, std::uint8_t high);
  void log_access(std::uint16_t port, std::uint8_t value, bool write);
  void wire_ports();
  // Every device, in the order in which events due at one time run. The list
  // names the members themselves, so that the time of the next event, asked
  // at every port access, is a few loads.
  template <class Visit>
  void for_each_device(Visit&& visit) {
    devices_of(*this, visit);
  }
  template <class Visit>
  void for_each_device(Visit&& visit) const {
    devices_of(*this, visit);
  }
  template <class Self, class Visit>
  static void devices_of(Self& self, Visit& visit) {
    visit(self.vga_);
    visit(self.timer_);
    visit(self.keyboard_);
    visit(self.pic_);
  }
  // A device's next event changed: the earliest of all is found again.
  void rescheduled() override {
    Picoseconds next = kNever;
    for_each_device([&next](const Device& device) {
      if (device.next_event() < next) next = device.next_event();
    });
    next_event_ = next;
  }
  // A port access's time; runs events only when one has come due.
  void poll(Picoseconds cost) {
    Picoseconds t = clock_.now() + cost;
    if (t >= next_event()) {
      advance_to(t);
    } else {
      clock_.advance_to(t);
    }
  }
  // After an access: deliver what became deliverable, honour a stop request.
  void after_access() {
    if (interrupt_flag_ && pic_.requests() != 0) deliver_interrupts();
    if (stop_requested_) check_stop();
  }
  void advance_to(Picoseconds t);
  void run_due_events();
  void deliver_interrupts();
  void check_stop();
  void install_bios();
  static void bios_timer_interrupt();
  static void bios_keyboard_interrupt();
  void video_service(Registers& regs);
  // The VGA's frames, handed on to the front end.
  void frame_started(std::uint64_t frame) override;
  void frame_finished(std::uint64_t frame, const ScannedFrame& scanned) override;
  bool looks_at(std::uint64_t frame) override;

  static Machine* current_;
  static int exit_code_;

  VirtualClock clock_;
  Picoseconds next_event_ = kNever;
  InterruptController pic_{clock_};
  IntervalTimer timer_{clock_, pic_.line(0)};
  Keyboard keyboard_{clock_, pic_.line(1)};
  Vga vga_{clock_, *this};
  std::array<Device*, kDecodedPorts> port_table_{};
  Dos dos_;
  // Zeroed by calloc, which takes fresh zero pages from the system without touching
  // them: a short run faults in only the pages it uses.
  struct FreeMemory {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], FreeMemory> memory_{zeroed_memory()};
  static std::uint8_t* zeroed_memory();
  std::map<std::uint32_t, FarRoutine> routines_;
  std::map<FarRoutine, std::uint32_t> addresses_;
  std::uint16_t next_routine_offset_ = 0x0100;
  bool interrupt_flag_ = true;
  int interrupt_depth_ = 0;
  bool running_events_ = false;
  FrontEnd* front_end_ = nullptr;
  std::vector<PortAccess>* port_log_ = nullptr;
  bool stop_requested_ = false;
  bool stop_held_ = false;
  std::function<void()> stop_handler_;
  std::uint64_t frames_finished_ = 0;
};

}  // namespace pc
