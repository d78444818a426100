// The programmable interrupt controller (one 8259, IRQ 0 to 7), on ports 20h
// and 21h.
//
// One request bit per line: a second request on a line already pending merges
// with it. A line is delivered when it is requested, not masked in the mask
// register (port 21h), and no line of equal or higher priority (lower number)
// is in service. Delivery moves the request into the in-service register; the
// non-specific end of interrupt (20h written to port 20h) clears the highest
// priority in-service bit, so a line is never delivered twice before its EOI.
// A read of port 20h gives the request register. The controller has no events
// of its own.
#pragma once

#include <cstdint>

#include "platform/device.h"

namespace pc {

class InterruptController;

// One line into the controller, as a device that raises it is wired.
class InterruptLine {
 public:
  InterruptLine(InterruptController& controller, int irq) : controller_(&controller), irq_(irq) {}
  void raise() const;

 private:
  InterruptController* controller_;
  int irq_;
};

class InterruptController final : public Device {
 public:
  static constexpr std::uint16_t kCommandPort = 0x20;
  static constexpr std::uint16_t kMaskPort = 0x21;

  explicit InterruptController(const VirtualClock& clock) : Device(clock) {}

  std::span<const PortRange> ports() const override;
  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  void run_event() override {}

  InterruptLine line(int irq) { return InterruptLine(*this, irq); }
  void request(int irq) { irr_ |= static_cast<std::uint8_t>(1u << irq); }

  // The line to deliver now, or -1; does not change any register.
  int deliverable() const;
  // Marks `irq` as being served: its request moves into service.
  void acknowledge(int irq);

  std::uint8_t mask() const { return imr_; }
  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }

 private:
  void write_command(std::uint8_t value);

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0;  // the BIOS leaves every line unmasked that it serves
};

inline void InterruptLine::raise() const {
  controller_->request(irq_);
}

}  // namespace pc
