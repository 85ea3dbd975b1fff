/*
 * Models channel 0 without counting: it holds a period's length and the clock time it ends at, and
 * works out the count left when a read or a latch asks. The access mode set at the control port
 * decides which written bytes form a count, and a complete count starts a new period. A latched
 * count stays frozen until its high byte is read.
 */
#include "machine/pit.h"

namespace machine {

Pit::Pit(const Clock& clock) : clock_(clock) {}

void Pit::Attach(PortBus& bus) {
  bus.Claim(kChannel0Port, kControlPort, this);
}

void Pit::Load(uint32_t count) {
  divisor_ = count == 0 ? 65536 : count;
  // The new count starts a fresh period from now.
  nextExpiry_ = clock_.Now() + divisor_;
}

void Pit::Out8(uint16_t port, uint8_t value) {
  if (port == kControlPort) {
    if ((value >> 6) != 0) return;  // only channel 0 is modelled
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      // Counter latch: the count left in this period, as the counter would read.
      const Ticks now = clock_.Now();
      const Ticks left = nextExpiry_ > now ? nextExpiry_ - now : 0;
      // A full 65536 left becomes 0 in sixteen bits, matching the 0 that is written to ask for it.
      latch_ = static_cast<uint16_t>(left);
      latched_ = true;
      latchHighNext_ = false;
      return;
    }
    accessMode_ = access;
    highByteNext_ = false;
    return;
  }
  if (port != kChannel0Port) return;
  switch (accessMode_) {
    case 1:
      Load(value);
      break;
    case 2:
      Load(static_cast<uint32_t>(value) << 8);
      break;
    default:
      if (!highByteNext_) {
        lowByte_ = value;
        highByteNext_ = true;
      } else {
        highByteNext_ = false;
        // Low 0x34 then high 0x12 loads 0x1234; until the second byte arrives the old period runs
        // on.
        Load(lowByte_ | (static_cast<uint32_t>(value) << 8));
      }
      break;
  }
}

uint8_t Pit::In8(uint16_t port) {
  if (port != kChannel0Port) return 0xFF;
  uint16_t count = latch_;
  if (!latched_) {
    const Ticks now = clock_.Now();
    count = static_cast<uint16_t>(nextExpiry_ > now ? nextExpiry_ - now : 0);
  }
  if (!latchHighNext_) {
    latchHighNext_ = true;
    return static_cast<uint8_t>(count & 0xFF);
  }
  latchHighNext_ = false;
  latched_ = false;
  return static_cast<uint8_t>(count >> 8);
}

}  // namespace machine
