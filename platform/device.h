// The one shape every device of the PC has.
//
// A device is built with the clock it runs on. It names the I/O ports it
// answers and takes byte reads and writes of them; what it does on its own it
// does from its timers (platform/timer.h), which it lists for the machine.
// The machine knows nothing else of a device.
//
// A 16-bit port access is two byte accesses, the low byte at the port and the
// high byte at the port above, as the ISA bus splits it for an 8-bit device.
// A device whose programs write an index and its register that way all the
// time registers a handler for the word writes of those ports (word_ports()),
// as DOSBox-staging registers handlers per access width; the handler takes
// the pair in one call, to the same effect as the two byte writes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/timer.h"

namespace pc {

// Ports first to last, both included.
struct PortRange {
  std::uint16_t first;
  std::uint16_t last;
};

class Device {
 public:
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  virtual std::span<const PortRange> ports() const = 0;
  virtual std::uint8_t read(std::uint16_t port) = 0;
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  // The word writes this device takes in one call: `low` to the port, then
  // `high` to the port above, as the two byte writes do, for each port of
  // word_ports() (both ports this device's), each with a plain function of
  // its own, which the machine calls with the device.
  using WordWrite = void (*)(Device& device, std::uint8_t low, std::uint8_t high);
  struct WordPort {
    std::uint16_t port;
    WordWrite write;
  };
  virtual std::span<const WordPort> word_ports() const { return {}; }
  // The device's timers, in the order in which those due at one time run.
  virtual std::span<Timer* const> timers() { return {}; }

 protected:
  explicit Device(const VirtualClock& clock) : clock_(clock) {}
  ~Device() = default;

  Picoseconds now() const { return clock_.now(); }

 private:
  const VirtualClock& clock_;
};

}  // namespace pc
