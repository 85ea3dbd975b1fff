// Volume ramps and the refresh after them. Both run only inside the timer interrupt, where no
// other driver sequence can interleave, so they leave interrupts as they are.
#include <utility>

#include "gus/register_access.h"
#include "player/player_state.h"

namespace veska {

void GusRampVolume(uint8_t voice, int16_t from, int16_t to, uint8_t rate) {
  const GusPorts ports = GusPortsFromVariables();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusRampControl, 2);
  GusWrite16(ports, kGusCurrentVolume, static_cast<uint16_t>(static_cast<uint16_t>(from) << 8));
  GusWrite8(ports, kGusRampRate, rate);
  uint8_t direction = 0;
  if (to <= from) {
    direction = 0x40;  // downwards
    std::swap(from, to);
  }
  GusWrite8(ports, kGusRampEnd, static_cast<uint8_t>(to));
  GusWrite8(ports, kGusRampStart, static_cast<uint8_t>(from));
  GusWrite8(ports, kGusRampControl, direction);
}

void GusRefreshVolumes() {
  const GusPorts ports = GusPortsFromVariables();
  for (int voice = 0; voice < channelCount && voice < kMaxChannels; ++voice) {
    GusSelectVoice(ports, static_cast<uint8_t>(voice));
    const uint8_t rampControl = GusRead8(ports, kGusReadRampControl);
    // 01: the ramp stopped at its end and no stop has been written since.
    if ((rampControl & 3) == 1) {
      GusWrite8(ports, kGusRampControl, 2);
      GusWrite16(ports, kGusCurrentVolume, channels[voice].gusVolume);
    }
  }
}

}  // namespace veska
