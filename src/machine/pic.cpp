#include "machine/pic.h"

namespace machine {

void Pic::Attach(PortBus& bus) {
  bus.Claim(kCommandPort, kMaskPort, this);
}

void Pic::Update() {
  hint_.store(Deliverable() >= 0, std::memory_order_release);
}

void Pic::Raise(uint8_t irq) {
  requested_ |= static_cast<uint8_t>(1u << irq);
  Update();
}

int Pic::Deliverable() const {
  const unsigned waiting = requested_ & ~mask_ & 0xFFu;
  for (int irq = 0; irq < 8; ++irq) {
    // Fixed priority: an IRQ in service blocks itself and every lower priority.
    if ((inService_ >> irq) & 1) return -1;
    if ((waiting >> irq) & 1) return irq;
  }
  return -1;
}

void Pic::Acknowledge(uint8_t irq) {
  requested_ &= static_cast<uint8_t>(~(1u << irq));
  inService_ |= static_cast<uint8_t>(1u << irq);
  Update();
}

void Pic::Out8(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    if (expectIcw2_) {
      vectorBase_ = value & 0xF8;
      expectIcw2_ = false;
    } else if (expectIcw3_) {
      expectIcw3_ = false;
    } else if (expectIcw4_) {
      expectIcw4_ = false;
    } else {
      mask_ = value;
    }
  } else if ((value & 0x10) != 0) {
    // ICW1: a fresh start; ICW2, then ICW3 unless single, then ICW4 if asked, follow at 0x21.
    requested_ = inService_ = mask_ = 0;
    readInService_ = false;
    expectIcw2_ = true;
    expectIcw3_ = (value & 0x02) == 0;
    expectIcw4_ = (value & 0x01) != 0;
  } else if ((value & 0x18) == 0x08) {
    // OCW3: select the register a read of port 0x20 returns.
    if ((value & 0x02) != 0) readInService_ = (value & 0x01) != 0;
  } else if ((value & 0x20) != 0) {
    // OCW2 end-of-interrupt: specific (0x60 + n) or the highest priority in service.
    if ((value & 0x40) != 0) {
      inService_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    } else {
      for (int irq = 0; irq < 8; ++irq) {
        if ((inService_ >> irq) & 1) {
          inService_ &= static_cast<uint8_t>(~(1u << irq));
          break;
        }
      }
    }
  }
  Update();
}

uint8_t Pic::In8(uint16_t port) {
  if (port == kMaskPort) return mask_;
  return readInService_ ? inService_ : requested_;
}

}  // namespace machine
