// The 8259 programmable interrupt controller (ports 0x20, 0x21). A raised IRQ waits in the
// request register; delivery moves it to in-service, where it stays until an end-of-interrupt.
// While an IRQ is in service, a second request of it is held, not delivered.
#pragma once
#include <atomic>
#include <cstdint>

#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace machine {

class Pic : public PortDevice {
 public:
  static constexpr uint16_t kCommandPort = 0x20;  // ICW1, OCW2 (end of interrupt), OCW3
  static constexpr uint16_t kMaskPort = 0x21;     // ICW2..4, then OCW1 (the mask)
  static constexpr uint8_t kNonSpecificEoi = 0x20;
  static constexpr uint8_t kVectorBase = 8;

  void Attach(PortBus& bus);

  // All under the device lock.
  void Raise(uint8_t irq);
  // The lowest IRQ that may be delivered now, or -1.
  int Deliverable() const;
  void Acknowledge(uint8_t irq);
  bool InService(uint8_t irq) const { return (inService_ & (1u << irq)) != 0; }
  bool Requested(uint8_t irq) const { return (requested_ & (1u << irq)) != 0; }
  // The vector IRQ 0 arrives at (8 as the BIOS sets it up; ICW2 may move it).
  uint8_t VectorBase() const { return vectorBase_; }

  // Readable without the lock: may be stale, a hint to skip taking locks.
  bool MaybeDeliverable() const { return hint_.load(std::memory_order_acquire); }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  void Update();

  uint8_t requested_ = 0;
  uint8_t inService_ = 0;
  uint8_t mask_ = 0;
  bool readInService_ = false;
  uint8_t vectorBase_ = kVectorBase;
  // Initialisation: the control words still expected at port 0x21 after ICW1.
  bool expectIcw2_ = false;
  bool expectIcw3_ = false;
  bool expectIcw4_ = false;
  std::atomic<bool> hint_{false};
};

}  // namespace machine
