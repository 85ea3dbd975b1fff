// The per-tick actions of the effect families, each for one channel whose effectDelay has run
// down.
#pragma once
#include <cstdint>

namespace veska {

void TickArpeggio(uint8_t channel);
void TickPortamento(uint8_t channel, bool up);
void TickTonePortamento(uint8_t channel);
void TickVibrato(uint8_t channel);

void TickExtendedCommand(uint8_t channel);
void TickRetriggerWithVolume(uint8_t channel);

}  // namespace veska
