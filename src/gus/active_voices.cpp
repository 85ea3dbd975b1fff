// How many voices the chip mixes, and parking those voices stopped and silent.
#include "gus/register_access.h"

namespace veska {

void GusSetActiveVoices(int16_t lastVoice) {
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusActiveVoices, static_cast<uint8_t>(lastVoice | 0xC0));
  for (int voice = 0; voice <= lastVoice; ++voice) {
    GusSelectVoice(ports, static_cast<uint8_t>(voice));
    GusWrite8(ports, kGusVoiceControl, 2);
    GusWrite8(ports, kGusRampControl, 2);
    GusWrite16(ports, kGusCurrentHigh, 0);
    GusWrite16(ports, kGusCurrentLow, 0);
    GusWrite16(ports, kGusCurrentVolume, 0);
  }
}

}  // namespace veska
