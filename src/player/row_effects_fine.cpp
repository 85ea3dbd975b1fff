// The S3M portamento and volume-slide commands with their fine and extra-fine forms, on a
// row's first tick. Each rewrites the effect into the form the per-tick pass runs.
#include "player/effect_channel.h"
#include "player/effect_row_steps.h"
#include "player/player_state.h"

namespace veska {

void RowPortamentoWithFineForms(uint8_t channel, uint8_t effect, uint8_t param) {
  ChannelState& ch = channels[channel];
  // Both directions share the one memory with the plain portamento down.
  if (param == 0) {
    param = ch.portaDownParam;
  } else {
    ch.portaDownParam = param;
  }
  const bool down = effect == kEffectPortaDownFine;
  const uint8_t y = param & 0x0F;
  const uint8_t form = param >> 4;
  if (form == 0x0F || form == 0x0E) {
    const int step = form == 0x0F ? 4 * y : y;
    ch.period = down ? PeriodSlidDown(ch.period, step) : PeriodSlidUp(ch.period, step);
    ProgramPeriod(channel, ch.period);
    if (form == 0x0F) {
      // Left as the extended fine-portamento command, which does nothing per tick.
      ch.effect = kEffectExtended;
      param = static_cast<uint8_t>((down ? 0x20 : 0x10) + y);
    } else {
      ch.effect = down ? kEffectPortaDownExtraFine : kEffectPortaUpExtraFine;
      param = y;
    }
  } else {
    ch.effect = down ? kEffectPortaDown : kEffectPortaUp;
  }
  ch.param = param;
  ch.effectDelay = 2;
}

void RowVolumeSlideWithFineForms(uint8_t channel, uint8_t param) {
  ChannelState& ch = channels[channel];
  ch.effect = kEffectVolumeSlideFine;
  if (param == 0) param = ch.volumeSlideParam;
  const uint8_t x = param >> 4;
  const uint8_t y = param & 0x0F;
  // Tested in this order: 0xFF is a fine slide down.
  if (x == 0x0F && y > 0) {
    SetChannelVolumeNow(channel, ch.volume - y);
  } else if (y == 0x0F && x > 0) {
    SetChannelVolumeNow(channel, ch.volume + x);
  } else {
    ch.effect = kEffectVolumeSlide;
    if (y > 0) {
      param = y;
      ch.volumeSlideStep = static_cast<int8_t>(-y);
    } else {
      ch.volumeSlideStep = static_cast<int8_t>(x);
    }
  }
  ch.param = param;
  ch.volumeSlideParam = param;
  ch.effectDelay = 2;
}

}  // namespace veska
