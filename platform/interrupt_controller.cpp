#include "platform/interrupt_controller.h"

#include "platform/register_fields.h"

namespace pc {

namespace {

constexpr PortRange kPorts[] = {
    {InterruptController::kCommandPort, InterruptController::kMaskPort}};

// The words written to the command port, told apart by bits 4 and 3, and the
// fields of operation command word 2 (end of interrupt).
namespace command {
using IsIcw1 = Bits<4>;
using IsOcw3 = Bits<3>;
using Level = Bits<0, 3>;
using EndOfInterrupt = Bits<5>;
using SpecificLevel = Bits<6>;
using Rotate = Bits<7>;
}  // namespace command

}  // namespace

std::span<const PortRange> InterruptController::ports() const {
  return kPorts;
}

std::uint8_t InterruptController::read(std::uint16_t port) {
  return port == kCommandPort ? irr_ : imr_;
}

void InterruptController::write(std::uint16_t port, std::uint8_t value) {
  if (port == kCommandPort) {
    write_command(value);
  } else {
    imr_ = value;
  }
}

int InterruptController::deliverable() const {
  std::uint8_t candidates = static_cast<std::uint8_t>(irr_ & ~imr_);
  if (candidates == 0) return -1;
  for (int irq = 0; irq < 8; ++irq) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    if (isr_ & bit) return -1;  // this or a higher priority line is in service
    if (candidates & bit) return irq;
  }
  return -1;
}

void InterruptController::acknowledge(int irq) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
  isr_ = static_cast<std::uint8_t>(isr_ | bit);
}

void InterruptController::write_command(std::uint8_t value) {
  // Initialisation words and OCW3 keep the BIOS set-up; priority rotation is not modelled.
  if (command::IsIcw1::of(value) || command::IsOcw3::of(value)) return;
  if (!command::EndOfInterrupt::of(value) || command::Rotate::of(value)) return;
  if (command::SpecificLevel::of(value)) {
    isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << command::Level::of(value)));
    return;
  }
  // Non-specific EOI: the highest priority line in service ends.
  for (int irq = 0; irq < 8; ++irq) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    if (isr_ & bit) {
      isr_ = static_cast<std::uint8_t>(isr_ & ~bit);
      return;
    }
  }
}

}  // namespace pc
