// The 8253 programmable interval timer, channel 0 (ports 0x40..0x43). Channel 0 drives IRQ 0
// every divisor ticks of the 1193182 Hz input clock; a divisor of 0 counts 65536.
#pragma once
#include <cstdint>

#include "machine/clock.h"
#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace machine {

class Pit : public PortDevice {
 public:
  static constexpr uint16_t kChannel0Port = 0x40;  // the divisor, low byte then high byte
  static constexpr uint16_t kControlPort = 0x43;   // a counter's mode and access

  explicit Pit(const Clock& clock);
  void Attach(PortBus& bus);

  // Ticks between two IRQ 0 (1..65536).
  uint32_t Divisor() const { return divisor_; }
  // When the output next raises IRQ 0.
  Ticks NextExpiry() const { return nextExpiry_; }
  // The clock has reached NextExpiry(): start the next period.
  void Expire() { nextExpiry_ += divisor_; }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  void Load(uint32_t count);

  const Clock& clock_;
  uint32_t divisor_ = 65536;
  Ticks nextExpiry_ = 65536;
  uint8_t accessMode_ = 3;  // 1 low byte only, 2 high byte only, 3 low then high
  bool highByteNext_ = false;
  uint8_t lowByte_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool latchHighNext_ = false;
};

}  // namespace machine
