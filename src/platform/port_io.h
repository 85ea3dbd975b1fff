// Port input and output: the only way the system reaches the devices.
#pragma once
#include <cstdint>

namespace platform {

void OutPort8(uint16_t port, uint8_t value);
// One 16-bit write (x86 OUT DX, AX): the device may take it whole, otherwise the low byte goes
// to port and the high byte to port + 1.
void OutPort16(uint16_t port, uint16_t value);
uint8_t InPort8(uint16_t port);

}  // namespace platform
