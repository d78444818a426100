// The programmable interrupt controller (one 8259A, IRQ 0 to 7), on ports 20h
// and 21h, set up at power-on as the BIOS leaves it: edge triggered, vectors
// 08h to 0Fh, every line unmasked, fully nested with IRQ 0 highest.
//
// One request bit per line: a rising edge on a line sets it, and a second edge
// while it is pending merges with it. A line is delivered when it is requested,
// not masked (port 21h) and no line of equal or higher priority is in service;
// delivery moves the request into the in-service register and the CPU takes
// the vector base (ICW2) + the line. The end of interrupt ends a line's
// service: the non-specific one (20h to port 20h) the highest priority line in
// service, the specific one (60h + line) the line it names.
//
// Command words, as the chip takes them:
// - ICW1 (port 20h, bit 4 set) starts initialisation: the mask, the request
//   and in-service registers, the priority rotation and the special mask are
//   cleared and reads of port 20h give the request register; port 21h then
//   takes ICW2 (the vector base, bits 3 to 7), ICW3 when ICW1 announces
//   cascading (taken without effect: there is no second controller) and ICW4
//   when ICW1 asks for it (bit 1: automatic end of interrupt; the processor
//   mode bit is taken as 8086 mode). No line is delivered until the sequence
//   is complete. Level triggering (ICW1 bit 3) is taken as edge triggering:
//   the devices here raise their lines as edges.
// - OCW1 (port 21h): the mask.
// - OCW2 (port 20h, bits 4 and 3 clear): non-specific and specific end of
//   interrupt, each optionally rotating the priorities (the line ended becomes
//   the lowest), set priority, and rotation in automatic end of interrupt mode.
// - OCW3 (port 20h, bit 3 set): which register a read of port 20h gives (the
//   request or in-service register), the poll command (the next read of port
//   20h acknowledges the highest request and gives 80h + its line, or 0), and
//   the special mask mode, in which a masked line in service holds back no
//   other line.
// The controller has no timers of its own.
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

  InterruptLine line(int irq) { return InterruptLine(*this, irq); }
  void request(int irq) { irr_ |= static_cast<std::uint8_t>(1u << irq); }

  // The line to deliver now, or -1; does not change any register.
  int deliverable() const;
  // Marks `irq` as being served (its request moves into service, or with
  // automatic end of interrupt ends at once) and gives the vector the CPU takes.
  int acknowledge(int irq);

  std::uint8_t mask() const { return imr_; }
  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }
  std::uint8_t vector_base() const { return vector_base_; }

 private:
  enum class Expect : std::uint8_t { kOcw, kIcw2, kIcw3, kIcw4 };

  void write_command(std::uint8_t value);
  void write_data(std::uint8_t value);
  void start_initialisation(std::uint8_t icw1);
  void write_ocw2(std::uint8_t value);
  void write_ocw3(std::uint8_t value);
  std::uint8_t poll();
  // Lines from the highest priority to the lowest, as rotation has left them.
  int line_by_priority(int rank) const { return (lowest_priority_ + 1 + rank) & 7; }
  // The in-service lines that hold back lines of lower priority.
  std::uint8_t blocking_in_service() const;
  // The highest priority line set in `bits`, or -1.
  int highest_priority_of(std::uint8_t bits) const;
  void end_interrupt(int irq, bool rotate);

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0;  // the BIOS leaves every line unmasked that it serves
  std::uint8_t vector_base_ = 0x08;
  Expect expect_ = Expect::kOcw;
  bool cascade_ = false;      // ICW1 bit 1 clear: ICW3 follows
  bool expect_icw4_ = false;  // ICW1 bit 0
  bool auto_eoi_ = false;
  bool rotate_in_auto_eoi_ = false;
  bool special_mask_ = false;
  bool read_in_service_ = false;
  bool poll_pending_ = false;
  int lowest_priority_ = 7;
};

inline void InterruptLine::raise() const {
  controller_->request(irq_);
}

}  // namespace pc
