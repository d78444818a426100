#include "platform/interrupt_controller.h"

#include "platform/register_fields.h"

namespace pc {

namespace {

constexpr PortRange kPorts[] = {
    {InterruptController::kCommandPort, InterruptController::kMaskPort}};

// The words written to the command port are told apart by bits 4 and 3.
namespace command {
using IsIcw1 = Bits<4>;
using IsOcw3 = Bits<3>;
}  // namespace command

namespace icw1 {
using Icw4Needed = Bits<0>;
using Single = Bits<1>;
}  // namespace icw1

namespace icw2 {
using VectorBase = Bits<3, 5>;
}  // namespace icw2

namespace icw4 {
using AutoEoi = Bits<1>;
}  // namespace icw4

// Operation command word 2: the command in bits 5 to 7, the line in 0 to 2.
namespace ocw2 {
using Level = Bits<0, 3>;
using Command = Bits<5, 3>;
constexpr unsigned kClearRotateInAutoEoi = 0;
constexpr unsigned kNonSpecificEoi = 1;
constexpr unsigned kNoOperation = 2;
constexpr unsigned kSpecificEoi = 3;
constexpr unsigned kSetRotateInAutoEoi = 4;
constexpr unsigned kRotateOnNonSpecificEoi = 5;
constexpr unsigned kSetPriority = 6;
constexpr unsigned kRotateOnSpecificEoi = 7;
}  // namespace ocw2

// Operation command word 3.
namespace ocw3 {
using ReadInService = Bits<0>;
using ReadRegister = Bits<1>;
using Poll = Bits<2>;
using SpecialMask = Bits<5>;
using EnableSpecialMask = Bits<6>;
}  // namespace ocw3

constexpr std::uint8_t bit_of(int irq) {
  return static_cast<std::uint8_t>(1u << irq);
}

}  // namespace

std::span<const PortRange> InterruptController::ports() const {
  return kPorts;
}

std::uint8_t InterruptController::read(std::uint16_t port) {
  if (port == kMaskPort) return imr_;
  if (poll_pending_) return poll();
  return read_in_service_ ? isr_ : irr_;
}

void InterruptController::write(std::uint16_t port, std::uint8_t value) {
  if (port == kCommandPort) {
    write_command(value);
  } else {
    write_data(value);
  }
}

// ---- priorities and delivery ----

std::uint8_t InterruptController::blocking_in_service() const {
  // In special mask mode a masked line in service holds back nothing.
  return special_mask_ ? static_cast<std::uint8_t>(isr_ & ~imr_) : isr_;
}

int InterruptController::highest_priority_of(std::uint8_t bits) const {
  for (int rank = 0; rank < 8; ++rank) {
    const int irq = line_by_priority(rank);
    if (bits & bit_of(irq)) return irq;
  }
  return -1;
}

int InterruptController::deliverable() const {
  if (expect_ != Expect::kOcw) return -1;  // not until initialisation is complete
  const auto candidates = static_cast<std::uint8_t>(irr_ & ~imr_);
  if (candidates == 0) return -1;
  const std::uint8_t blocking = blocking_in_service();
  for (int rank = 0; rank < 8; ++rank) {
    const int irq = line_by_priority(rank);
    if (blocking & bit_of(irq)) return -1;  // this or a higher priority line is in service
    if (candidates & bit_of(irq)) return irq;
  }
  return -1;
}

int InterruptController::acknowledge(int irq) {
  irr_ = static_cast<std::uint8_t>(irr_ & ~bit_of(irq));
  if (auto_eoi_) {
    // The automatic end of interrupt ends the service as it begins.
    if (rotate_in_auto_eoi_) lowest_priority_ = irq;
  } else {
    isr_ = static_cast<std::uint8_t>(isr_ | bit_of(irq));
  }
  return vector_base_ + irq;
}

std::uint8_t InterruptController::poll() {
  poll_pending_ = false;
  const int irq = deliverable();
  if (irq < 0) return 0x00;
  acknowledge(irq);
  return static_cast<std::uint8_t>(0x80 | irq);
}

void InterruptController::end_interrupt(int irq, bool rotate) {
  if (irq < 0) return;
  isr_ = static_cast<std::uint8_t>(isr_ & ~bit_of(irq));
  if (rotate) lowest_priority_ = irq;
}

// ---- command words ----

void InterruptController::write_command(std::uint8_t value) {
  if (command::IsIcw1::of(value)) {
    start_initialisation(value);
  } else if (command::IsOcw3::of(value)) {
    write_ocw3(value);
  } else {
    write_ocw2(value);
  }
}

void InterruptController::start_initialisation(std::uint8_t icw1) {
  // The edge detectors are reset, so requests already latched are gone.
  irr_ = 0;
  isr_ = 0;
  imr_ = 0;
  lowest_priority_ = 7;
  special_mask_ = false;
  read_in_service_ = false;
  poll_pending_ = false;
  rotate_in_auto_eoi_ = false;
  cascade_ = icw1::Single::of(icw1) == 0;
  expect_icw4_ = icw1::Icw4Needed::of(icw1) != 0;
  if (!expect_icw4_) auto_eoi_ = false;  // without ICW4 its functions are all off
  expect_ = Expect::kIcw2;
}

void InterruptController::write_data(std::uint8_t value) {
  switch (expect_) {
    case Expect::kOcw:
      imr_ = value;
      return;
    case Expect::kIcw2:
      vector_base_ = static_cast<std::uint8_t>(icw2::VectorBase::of(value) << 3);
      expect_ = cascade_ ? Expect::kIcw3 : expect_icw4_ ? Expect::kIcw4 : Expect::kOcw;
      return;
    case Expect::kIcw3:  // where the slaves hang: there are none
      expect_ = expect_icw4_ ? Expect::kIcw4 : Expect::kOcw;
      return;
    case Expect::kIcw4:
      auto_eoi_ = icw4::AutoEoi::of(value) != 0;
      expect_ = Expect::kOcw;
      return;
  }
}

void InterruptController::write_ocw2(std::uint8_t value) {
  const int level = static_cast<int>(ocw2::Level::of(value));
  switch (ocw2::Command::of(value)) {
    case ocw2::kNonSpecificEoi:
      end_interrupt(highest_priority_of(blocking_in_service()), false);
      return;
    case ocw2::kRotateOnNonSpecificEoi:
      end_interrupt(highest_priority_of(blocking_in_service()), true);
      return;
    case ocw2::kSpecificEoi:
      end_interrupt(level, false);
      return;
    case ocw2::kRotateOnSpecificEoi:
      end_interrupt(level, true);
      return;
    case ocw2::kSetPriority:
      lowest_priority_ = level;
      return;
    case ocw2::kSetRotateInAutoEoi:
      rotate_in_auto_eoi_ = true;
      return;
    case ocw2::kClearRotateInAutoEoi:
      rotate_in_auto_eoi_ = false;
      return;
    case ocw2::kNoOperation:
    default:
      return;
  }
}

void InterruptController::write_ocw3(std::uint8_t value) {
  if (ocw3::EnableSpecialMask::of(value)) special_mask_ = ocw3::SpecialMask::of(value) != 0;
  if (ocw3::ReadRegister::of(value)) read_in_service_ = ocw3::ReadInService::of(value) != 0;
  poll_pending_ = ocw3::Poll::of(value) != 0;
}

}  // namespace pc
