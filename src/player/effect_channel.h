// Small steps both effect passes share: the card writes that follow from a channel's period
// and volume (kept within bounds), and the channel's instrument.
#pragma once
#include <cstdint>

#include "player/player_state.h"

namespace veska {

// Writes the frequency of the given period to the channel's voice.
void ProgramPeriod(uint8_t channel, uint16_t period);

// Sets the channel volume (kept within 0..64), its card volume, and writes the card volume to
// the voice at once.
void SetChannelVolumeNow(uint8_t channel, int32_t volume);

// Sets the channel volume and card volume and, if the card volume changed, ramps the voice to
// it. Used where a row sets a volume outright.
void RampChannelVolume(uint8_t channel, uint16_t volume);

// The channel's instrument record; a number outside the table reads as the empty record 0.
const Instrument& ChannelInstrument(const ChannelState& channel);

// The card address at which the channel's sample begins.
uint32_t ChannelSampleBase(const ChannelState& channel);

}  // namespace veska
