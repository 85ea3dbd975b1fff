/*
 * Sends port accesses to the bound bus through Ports(), without going through the machine, and
 * aborts when none is bound.
 */
#include "platform/port_io.h"

#include "machine/port_bus.h"
#include "platform/bound_machine.h"

namespace platform {

void OutPort8(uint16_t port, uint8_t value) {
  Ports().Out8(port, value);
}

void OutPort16(uint16_t port, uint16_t value) {
  Ports().Out16(port, value);
}

uint8_t InPort8(uint16_t port) {
  return Ports().In8(port);
}

}  // namespace platform
