// The per-tick effects that act on the voice itself: the two retriggers, note cut and note
// delay.
#include "gus/gus.h"
#include "player/effect_channel.h"
#include "player/effect_extended.h"
#include "player/effect_tick_steps.h"
#include "player/player_state.h"
#include "player/row_start.h"

namespace veska {

namespace {

constexpr uint8_t kModeLoop = 8;
constexpr uint8_t kModeOnce = 0;
constexpr uint8_t kRampRate = 31;
// A retriggered or delayed note starts past the two lead-in bytes of its sample.
constexpr uint32_t kStartOffset = 2;

void NoteCut(uint8_t channel) {
  ChannelState& ch = channels[channel];
  if ((ch.param & 0x0F) != 0) {
    --ch.param;  // the low nibble counts the ticks down
    return;
  }
  GusRampVolume(channel, static_cast<int16_t>(ch.gusVolume >> 8), 64, kRampRate);
  ch.gusVolume = 0;
  ch.effect = kEffectNone;
}

void DelayedNoteStart(uint8_t channel) {
  ChannelState& ch = channels[channel];
  ch.effectDelay = 255;  // not again in this row
  ch.gusVolume = GusVolumeFor(ch.volume);
  GusSetVoicePan(channel, ch.pan);
  const Instrument& instrument = ChannelInstrument(ch);
  const uint32_t base = ChannelSampleBase(ch);
  const uint16_t frequency = PeriodToGusFrequency(ch.period);
  if (instrument.loopOn != 0) {
    GusStartVoice(channel, kModeLoop, base + kStartOffset, base + instrument.loopStart,
                  base + instrument.loopEnd - 1, frequency, ch.gusVolume);
  } else {
    GusStartVoice(channel, kModeOnce, base + kStartOffset, base, base + instrument.length + 1,
                  frequency, ch.gusVolume);
  }
}

int RetriggeredVolume(int volume, int change) {
  switch (change) {
    case 1:
      return volume - 1;
    case 2:
      return volume - 2;
    case 3:
      return volume - 4;
    case 4:
      return volume - 8;
    case 5:
      return volume - 16;
    case 7:
      return volume / 2;
    case 9:
      return volume + 1;
    case 10:
      return volume + 2;
    case 11:
      return volume + 4;
    case 12:
      return volume + 8;
    case 13:
      return volume + 16;
    case 15:
      return volume * 2;
    default:
      return volume;  // 0, 6, 8, 14
  }
}

}  // namespace

void TickExtendedCommand(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const uint8_t y = ch.param & 0x0F;
  switch (ch.param >> 4) {
    case kExtRetrigger:
      // Moves the position only: a voice that has stopped stays stopped.
      if (--ch.retriggerCount == 0) {
        GusSetVoicePosition(channel, ChannelSampleBase(ch) + kStartOffset);
        ch.retriggerCount = static_cast<uint8_t>(y - 1);
      }
      break;
    case kExtNoteCut:
      NoteCut(channel);
      break;
    case kExtNoteDelay:
      DelayedNoteStart(channel);
      break;
    default:
      break;
  }
}

void TickRetriggerWithVolume(uint8_t channel) {
  ChannelState& ch = channels[channel];
  if (--ch.retriggerCount != 0) return;
  int volume = RetriggeredVolume(ch.volume, ch.param >> 4);
  if (volume < 0) volume = 0;
  if (volume > 64) volume = 64;
  SetChannelVolumeNow(channel, volume);
  GusSetVoicePosition(channel, ChannelSampleBase(ch) + kStartOffset);
  // Writing the mode sets a voice that has reached its end running again.
  GusSetVoiceMode(channel, ChannelInstrument(ch).loopOn != 0 ? kModeLoop : kModeOnce);
  ch.retriggerCount = ch.param & 0x0F;
}

}  // namespace veska
