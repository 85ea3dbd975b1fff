#include "player/effect_channel.h"

#include "gus/gus.h"
#include "player/row_start.h"

namespace veska {

namespace {

constexpr uint8_t kRampRate = 31;

uint8_t InstrumentIndex(const ChannelState& channel) {
  return channel.instrument < kInstrumentSlots ? channel.instrument : 0;
}

}  // namespace

uint16_t ClampPeriod(int32_t period) {
  if (period < kMinPeriod) return kMinPeriod;
  if (period > kMaxPeriod) return kMaxPeriod;
  return static_cast<uint16_t>(period);
}

uint16_t PeriodSlidDown(uint16_t period, int32_t step) {
  const int32_t p = period + step;
  return p > kMaxPeriod ? kMaxPeriod : static_cast<uint16_t>(p);
}

uint16_t PeriodSlidUp(uint16_t period, int32_t step) {
  const int32_t p = period - step;
  return p < kMinPeriod ? kMinPeriod : static_cast<uint16_t>(p);
}

void ProgramPeriod(uint8_t channel, uint16_t period) {
  GusSetVoiceFrequency(channel, PeriodToGusFrequency(period));
}

void SetChannelVolumeNow(uint8_t channel, int32_t volume) {
  ChannelState& ch = channels[channel];
  if (volume < 0) volume = 0;
  if (volume > 64) volume = 64;
  ch.volume = static_cast<uint16_t>(volume);
  ch.gusVolume = GusVolumeFor(ch.volume);
  GusSetVoiceVolume(channel, ch.gusVolume);
}

void RampChannelVolume(uint8_t channel, uint16_t volume) {
  ChannelState& ch = channels[channel];
  ch.volume = volume;
  const uint16_t old = ch.gusVolume;
  ch.gusVolume = GusVolumeFor(volume);
  if (ch.gusVolume != old) {
    GusRampVolume(channel, static_cast<int16_t>(old >> 8), static_cast<int16_t>(ch.gusVolume >> 8),
                  kRampRate);
  }
}

const Instrument& ChannelInstrument(const ChannelState& channel) {
  return instruments[InstrumentIndex(channel)];
}

uint32_t ChannelSampleBase(const ChannelState& channel) {
  return sampleAddress[InstrumentIndex(channel)];
}

}  // namespace veska
