// The card's sample memory through programmed I/O: single bytes and uploaded stretches.
#include "gus/card_memory.h"

#include "gus/register_access.h"

namespace veska {

namespace {

// Moves bytes between the host and the card's sample memory by setting a DRAM address through the
// register ports and then reading or writing the DRAM data port. Single-byte access works its
// ports out from gusBasePort on each call, which lets GusProbe aim it at a candidate base. Uploads
// use the port variables instead, so GusDetect must have filled those in first.
void SetDramAddress(const GusPorts& ports, uint32_t address) {
  GusWrite16(ports, kGusDramAddressLow, static_cast<uint16_t>(address & 0xFFFF));
  GusWrite8(ports, kGusDramAddressHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
}

}  // namespace

void GusPoke(uint32_t address, uint8_t value) {
  SetDramAddress(GusPortsFromBase(), address);
  platform::OutPort8(static_cast<uint16_t>(gusBasePort + kGusDramOffset), value);
}

uint8_t GusPeek(uint32_t address) {
  SetDramAddress(GusPortsFromBase(), address);
  return platform::InPort8(static_cast<uint16_t>(gusBasePort + kGusDramOffset));
}

void GusUpload(const uint8_t* source, uint32_t address, uint16_t count, uint8_t subtrahend) {
  const GusPorts ports = GusPortsFromVariables();
  uint16_t low = static_cast<uint16_t>(address & 0xFFFF);
  uint8_t high = static_cast<uint8_t>((address >> 16) & 0xFF);
  GusWrite8(ports, kGusDramAddressHigh, high);
  // The low address register stays selected; only the high part needs reselecting.
  platform::OutPort8(ports.registerSelect, kGusDramAddressLow);
  for (uint16_t i = 0; i < count; ++i) {
    // The high part is rewritten only when low is 0: from 0x1FFFF, the second byte has low 0 and
    // high 2.
    platform::OutPort16(ports.dataLow, low);
    if (low == 0) {
      GusWrite8(ports, kGusDramAddressHigh, high);
      platform::OutPort8(ports.registerSelect, kGusDramAddressLow);
    }
    // The difference wraps modulo 256: 0x10 less 0x80 is stored as 0x90.
    platform::OutPort8(gusDramPort, static_cast<uint8_t>(source[i] - subtrahend));
    ++low;
    if (low == 0) {
      ++high;
    }
  }
}

}  // namespace veska
