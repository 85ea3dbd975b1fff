// Bringing the chip up at start-up and silencing it at exit.
#include "gus/register_access.h"

namespace veska {

void GusReset() {
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusReset, 0);
  for (int i = 0; i < 10; ++i) {
    GusDelay();
  }
  GusWrite8(ports, kGusReset, 1);
  for (int i = 0; i < 10; ++i) {
    GusDelay();
  }
  GusWrite8(ports, kGusDramDmaControl, 0);
  GusWrite8(ports, kGusDramDmaControl, 0);
  GusWrite8(ports, kGusTimerControl, 0);
  GusWrite8(ports, kGusSamplingControl, 0);
  GusWrite8(ports, kGusActiveVoices, 0xCD);  // 14 active voices
  GusSetActiveVoices(13);
  platform::InPort8(static_cast<uint16_t>(gusBasePort + kGusIrqStatusOffset));
  GusWrite8(ports, kGusReset, 7);  // run, DAC on, chip interrupts on
  GusDelay();
  const uint16_t registerControl = static_cast<uint16_t>(gusBasePort + kGusRegisterControlOffset);
  const uint16_t mixControl = static_cast<uint16_t>(gusBasePort + kGusMixControlOffset);
  platform::OutPort8(registerControl, 5);
  platform::OutPort8(mixControl, 0x0B);  // line in and line out off, latches on
  platform::OutPort8(static_cast<uint16_t>(gusBasePort + kGusIrqDmaControlOffset), 0);
  platform::OutPort8(registerControl, 0);
  platform::OutPort8(mixControl, 9);  // line out on
}

void GusShutdown() {
  GusSetActiveVoices(13);
  for (uint8_t voice = 0; voice <= 13; ++voice) {
    GusStopVoice(voice);
  }
}

}  // namespace veska
