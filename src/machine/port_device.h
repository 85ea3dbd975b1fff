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

// Handlers of one port that the bus calls directly, with no virtual dispatch and no decoding of
// the port: a device installs them for its busiest ports (PortBus::SetHandlers). Each must do
// exactly what In8 or Out8 does at that port.
using PortIn8 = uint8_t (*)(PortDevice& device, uint16_t port);
using PortOut8 = void (*)(PortDevice& device, uint16_t port, uint8_t value);
// The same for a 16-bit write the device takes whole: it must do exactly what Out16 does there.
using PortOut16 = void (*)(PortDevice& device, uint16_t port, uint16_t value);

}  // namespace machine
