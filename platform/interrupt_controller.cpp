#include "platform/interrupt_controller.h"

namespace pc {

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
  if (value == 0x20) {
    // Non-specific EOI: the highest priority line in service ends.
    for (int irq = 0; irq < 8; ++irq) {
      std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
      if (isr_ & bit) {
        isr_ = static_cast<std::uint8_t>(isr_ & ~bit);
        return;
      }
    }
  } else if ((value & 0xF8) == 0x60) {
    // Specific EOI for the line in bits 0 to 2.
    isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & 7)));
  }
  // Initialisation and other command words keep the BIOS set-up.
}

}  // namespace pc
