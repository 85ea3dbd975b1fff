// A device on the ISA bus: claims a range of ports on the PortBus.
#pragma once
#include <cstdint>

namespace machine {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // Devices that take a 16-bit write whole at this port return true and get Out16; otherwise
  // the bus splits it into Out8(port, low) and Out8(port + 1, high).
  virtual bool TakesOut16(uint16_t /*port*/) const { return false; }
  virtual void Out16(uint16_t /*port*/, uint16_t /*value*/) {}
};

}  // namespace machine
