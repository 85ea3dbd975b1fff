// The GF1 synthesizer chip of the Gravis UltraSound: ports, registers, voices, DRAM, output.
// (Contract; the card model's own files fill it in.)
#pragma once
#include <cstdint>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace machine {

class Gf1 : public PortDevice {
 public:
  Gf1(const Clock& clock, uint32_t dramBytes);
  ~Gf1() override;

  // Claims base + 0x0..0xF and base + 0x100..0x10F.
  void Attach(PortBus& bus, uint16_t basePort);

  // Produces the output frames that fall before virtual time t and hands them to the sink.
  // Called under the device lock.
  void RunUntil(Ticks t);
  void SetSink(AudioSink* sink);

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  bool TakesOut16(uint16_t port) const override;
  void Out16(uint16_t port, uint16_t value) override;
};

}  // namespace machine
