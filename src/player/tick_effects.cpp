// The per-tick effect pass: runs each channel's effect as the row pass left it, on every tick
// of the row, the first included, and through the repeats of a pattern delay.
#include "player/effect_channel.h"
#include "player/effect_tick_steps.h"
#include "player/effects.h"
#include "player/player_state.h"

namespace veska {

namespace {

void TickEffect(uint8_t channel) {
  ChannelState& ch = channels[channel];
  switch (ch.effect) {
    case kEffectArpeggio:
      TickArpeggio(channel);
      break;
    case kEffectPortaUp:
      TickPortamento(channel, true);
      break;
    case kEffectPortaDown:
      TickPortamento(channel, false);
      break;
    case kEffectTonePorta:
      TickTonePortamento(channel);
      break;
    case kEffectVibrato:
      TickVibrato(channel);
      break;
    case kEffectTonePortaVolSlide: {
      // The row pass has reduced the parameter to the down nibble when there is one.
      const int x = ch.param >> 4;
      const int y = ch.param & 0x0F;
      SetChannelVolumeNow(channel, y > 0 ? ch.volume - y : ch.volume + x);
      TickTonePortamento(channel);
      break;
    }
    case kEffectVibratoVolSlide:
      TickVibrato(channel);
      SetChannelVolumeNow(channel, ch.volume + ch.volumeSlideStep);
      break;
    case kEffectVolumeSlide:
      SetChannelVolumeNow(channel, ch.volume + ch.volumeSlideStep);
      break;
    case kEffectExtended:
      TickExtendedCommand(channel);
      break;
    case kEffectRetrigger:
      TickRetriggerWithVolume(channel);
      break;
    default:
      // The rest act once, on the row's first tick, or not at all.
      break;
  }
}

}  // namespace

void TickEffects() {
  const int count = activeChannels < kMaxChannels ? activeChannels : kMaxChannels;
  for (int channel = 0; channel < count; ++channel) {
    ChannelState& ch = channels[channel];
    if (ch.effect == kEffectNone) continue;
    if (ch.effectDelay > 0) --ch.effectDelay;
    if (ch.effectDelay > 0) continue;
    TickEffect(static_cast<uint8_t>(channel));
  }
}

}  // namespace veska
