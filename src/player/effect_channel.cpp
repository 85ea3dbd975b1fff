// Small steps both effect passes share: the card writes that follow from a channel's period
// and volume, and the channel's instrument.
#include "player/effect_channel.h"

#include "gus/gus.h"
#include "player/periods.h"

namespace veska {

void ProgramPeriod(uint8_t channel, uint16_t period) {
  GusSetVoiceFrequency(channel, PeriodToGusFrequency(period));
}

// The volume is signed so that a slide past either end can be clamped: -2 becomes 0 and 70 becomes
// 64.
void SetChannelVolumeNow(uint8_t channel, int32_t volume) {
  ChannelState& ch = channels[channel];
  if (volume < 0) volume = 0;
  if (volume > kMaxVolume) volume = kMaxVolume;
  ch.volume = static_cast<uint16_t>(volume);
  ch.gusVolume = GusVolumeFor(ch.volume);
  GusSetVoiceVolume(channel, ch.gusVolume);
}

void RampChannelVolume(uint8_t channel, uint16_t volume) {
  ChannelState& ch = channels[channel];
  ch.volume = volume;
  // Saved before the overwrite, as the ramp needs the level it starts from.
  const uint16_t old = ch.gusVolume;
  ch.gusVolume = GusVolumeFor(volume);
  if (ch.gusVolume != old) {
    // The ramp takes only the high bytes of the card volumes, so 0xA480 is passed as 0xA4.
    GusRampVolume(channel, static_cast<int16_t>(old >> 8), static_cast<int16_t>(ch.gusVolume >> 8),
                  kVolumeRampRate);
  }
}

const Instrument& ChannelInstrument(const ChannelState& channel) {
  // InstrumentSlot maps the number to a table index here and in ChannelSampleBase, so record and
  // address come from the same slot.
  return instruments[InstrumentSlot(channel.instrument)];
}

uint32_t ChannelSampleBase(const ChannelState& channel) {
  return sampleAddress[InstrumentSlot(channel.instrument)];
}

}  // namespace veska
