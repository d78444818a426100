// The programmable interrupt controller (one 8259, IRQ 0 to 7).
//
// One request bit per line: a second request on a line already pending merges
// with it. A line is delivered when it is requested, not masked in the mask
// register (port 21h), and no line of equal or higher priority (lower number)
// is in service. Delivery moves the request into the in-service register; the
// non-specific end of interrupt (20h written to port 20h) clears the highest
// priority in-service bit, so a line is never delivered twice before its EOI.
#pragma once

#include <cstdint>

namespace pc {

class InterruptController {
 public:
  void request(int irq) { irr_ |= static_cast<std::uint8_t>(1u << irq); }

  // The line to deliver now, or -1; does not change any register.
  int deliverable() const;
  // Marks `irq` as being served: its request moves into service.
  void acknowledge(int irq);

  void write_command(std::uint8_t value);                // port 20h
  void write_mask(std::uint8_t value) { imr_ = value; }  // port 21h
  std::uint8_t read_command() const { return irr_; }     // port 20h reads the request register
  std::uint8_t mask() const { return imr_; }
  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }

 private:
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0;  // the BIOS leaves every line unmasked that it serves
};

}  // namespace pc
