#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "player/player.h"

namespace veska {

namespace {
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kPitChannel0Port = 0x40;
// Channel 0, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t kPitChannel0Mode3 = 0x36;
}  // namespace

void SetTimerDivisor(uint16_t divisor) {
  platform::DisableInterrupts();
  platform::OutPort8(kPitCommandPort, kPitChannel0Mode3);
  platform::OutPort8(kPitChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  platform::OutPort8(kPitChannel0Port, static_cast<uint8_t>(divisor >> 8));
  platform::EnableInterrupts();
}

}  // namespace veska
