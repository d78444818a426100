// The PC that the library runs on: clock, interrupt flag, the devices
// (interrupt controller, interval timer, keyboard, VGA), real-mode memory with
// the vector table and the BIOS data area, far routines, the BIOS
// (platform/bios/bios.h) and DOS.
//
// Each device has the shape of platform/device.h. The machine keeps a table
// of the ports 000h to 3FFh that the PC's devices decode, each naming the
// device that answers it (nothing answers the others: a read gives FFh), a
// table of the ports whose word writes a device takes in one call, each with
// the plain function and the device it is called with, found when the machine
// is built, and the earliest time of all the devices' timers.
//
// Time moves only at poll points: every port access costs kPortAccessPs (a
// 16-bit access too: the bus splits it into its two bytes, port and port + 1,
// within the one access), and the idle point (the program's HLT) jumps to the
// next timer. Every access goes the same way: its time first, running the
// timers that have come due by then (the earliest first, those of one time in
// the order of the devices), then the access, then pending interrupt requests
// are delivered when the interrupt flag is set and a stop request is honoured.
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

#include "platform/bios/bios.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/interrupt_controller.h"
#include "platform/interval_timer.h"
#include "platform/keyboard.h"
#include "platform/registers.h"
#include "platform/stop_hold.h"
#include "platform/timer.h"
#include "platform/vga/vga.h"

namespace pc {

using FarRoutine = void (*)();

// One port access, as a log records it for tests.
struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

class Machine final : private Monitor, private TimerWatcher {
 public:
  static constexpr Picoseconds kPortAccessPs = kPicosecondsPerMicrosecond;
  static constexpr std::uint32_t kBiosTimerHandler = bios::kTimerHandler;
  static constexpr std::uint32_t kBiosKeyboardHandler = bios::kKeyboardHandler;

  explicit Machine(std::filesystem::path current_directory = std::filesystem::current_path());
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the library's calls reach.
  static Machine& current() { return *current_; }
  static bool has_current() { return current_ != nullptr; }
  void make_current();

  // Devices.
  Picoseconds now() const { return clock_.now(); }
  Vga& vga() { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  InterruptController& pic() { return pic_; }
  IntervalTimer& timer() { return timer_; }
  const Dos& dos() const { return dos_; }

  // Poll points: port accesses and the idle point. An access that no log
  // records and during which no timer comes due takes the short way inline
  // (quick_access_time, the access, end_access); the rest the whole way.
  std::uint8_t in(std::uint16_t port) {
    if (!quick_access_time()) return in_other(port);
    const std::uint8_t value = read_port(port);
    end_access();
    return value;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    if (!quick_access_time()) return out_other(port, value);
    write_port(port, value);
    end_access();
  }
  std::uint16_t in_word(std::uint16_t port);
  void out_word(std::uint16_t port, std::uint16_t value) {
    if (port < kDecodedPorts) {
      const WordHandler& handler = word_handlers_[port];
      if (handler.write != nullptr && quick_access_time()) {
        handler.write(*handler.device, static_cast<std::uint8_t>(value),
                      static_cast<std::uint8_t>(value >> 8));
        end_access();
        return;
      }
    }
    out_word_other(port, value);
  }
  void idle();

  // Records every port access (a word access as its two bytes) while set; nullptr stops.
  void set_port_log(std::vector<PortAccess>* log) {
    port_log_ = log;
    quick_until_ = quick_limit();
  }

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
  std::uint32_t bios_time_of_day() const { return bios::time_of_day(*this); }

  // Far routines: a routine gets a far address once; calling the address calls it.
  std::uint32_t far_address(FarRoutine routine);
  void call_far(std::uint32_t far_address);
  // A routine at an address of its own, as the BIOS's handlers sit at theirs.
  void place_routine(std::uint32_t far_address, FarRoutine routine);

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
  // The earliest time of all the devices' timers, kept as they change.
  Picoseconds next_event() const { return next_event_; }

 private:
  // The ports the PC's devices decode.
  static constexpr std::size_t kDecodedPorts = 0x400;
  // Timers of all devices together.
  static constexpr std::size_t kMaxTimers = 8;

  static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  }
  Device* device_at(std::uint16_t port) const {
    return port < kDecodedPorts ? port_table_[port] : nullptr;
  }
  // A word port's handler and the device it is called with; no handler for
  // the ports whose word writes go as their two bytes.
  struct WordHandler {
    Device::WordWrite write = nullptr;
    Device* device = nullptr;
  };
  std::uint8_t read_port(std::uint16_t port) {
    Device* device = device_at(port);
    return device != nullptr ? device->read(port) : 0xFF;
  }
  void write_port(std::uint16_t port, std::uint8_t value) {
    Device* device = device_at(port);
    if (device != nullptr) device->write(port, value);
  }
  // Every access, byte, word or software interrupt, is begin_access(), the
  // access, end_access(). The access's time, with the timers due by then run
  // first; the short way is the same when no timer is due.
  void begin_access() {
    if (!quick_access_time()) advance_to(clock_.now() + kPortAccessPs);
  }
  // The access's time when no timer comes due by then and no log records it:
  // the clock moves on and true; else nothing changes and false.
  bool quick_access_time() {
    if (clock_.now() + kPortAccessPs >= quick_until_) return false;
    clock_.pass(kPortAccessPs);
    return true;
  }
  // The earliest timer, or 0 while a log records accesses: one comparison
  // then sends every access that is not quick the whole way.
  Picoseconds quick_limit() const { return port_log_ != nullptr ? 0 : next_event_; }
  void set_next_event(Picoseconds t) {
    next_event_ = t;
    quick_until_ = quick_limit();
  }
  // After the access: deliver what became deliverable, honour a stop request.
  void end_access() {
    if (interrupt_flag_ && pic_.requests() != 0) deliver_interrupts();
    if (stop_requested_) check_stop();
  }
  // The whole way of each access, out of line.
  std::uint8_t in_other(std::uint16_t port);
  void out_other(std::uint16_t port, std::uint8_t value);
  void out_word_other(std::uint16_t port, std::uint16_t value);
  void log_access(std::uint16_t port, std::uint8_t value, bool write);
  void wire_ports();
  void wire_timers();
  // Every device, in the order in which timers due at one time run.
  template <class Visit>
  void for_each_device(Visit&& visit) {
    visit(vga_);
    visit(timer_);
    visit(keyboard_);
    visit(pic_);
  }
  void timer_moved(const Timer& timer, Picoseconds was) override;
  void advance_to(Picoseconds t);
  void run_due_timers();
  void deliver_interrupts();
  void check_stop();
  // The VGA's frames, handed on to the front end.
  void frame_started(std::uint64_t frame) override;
  void frame_finished(std::uint64_t frame, const ScannedFrame& scanned) override;
  bool looks_at(std::uint64_t frame) override;

  static Machine* current_;
  static int exit_code_;

  VirtualClock clock_;
  Picoseconds next_event_ = kNever;
  Picoseconds quick_until_ = kNever;
  InterruptController pic_{clock_};
  IntervalTimer timer_{clock_, pic_.line(0)};
  Keyboard keyboard_{clock_, pic_.line(1)};
  Vga vga_{clock_, *this};
  std::array<Device*, kDecodedPorts> port_table_{};
  std::array<WordHandler, kDecodedPorts> word_handlers_{};
  std::array<Timer*, kMaxTimers> timers_{};
  std::size_t timer_count_ = 0;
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
  bool running_timers_ = false;
  FrontEnd* front_end_ = nullptr;
  std::vector<PortAccess>* port_log_ = nullptr;
  bool stop_requested_ = false;
  bool stop_held_ = false;
  std::function<void()> stop_handler_;
  std::uint64_t frames_finished_ = 0;
};

}  // namespace pc
