// The once-per-row effect pass: volume column, parameter memories, one-shot effects, and the
// state the per-tick pass runs from (effect, param, effectDelay and the effect's own fields).
#include "gus/gus.h"
#include "loader/pattern_store.h"
#include "player/effect_channel.h"
#include "player/effect_row_steps.h"
#include "player/effects.h"
#include "player/player_state.h"
#include "player/timer_state.h"

namespace veska {

namespace {

// The running effect waits until tick 1 of the row.
constexpr uint8_t kFromSecondTick = 2;

PatternCell CellAt(const PatternCell* block, uint8_t channel) {
  // A missing block, or a row or channel the block does not hold, reads as an empty cell.
  if (block == nullptr || row >= kRowsPerPattern || channel >= channelCount) return kEmptyCell;
  return block[row * channelCount + channel];
}

// Zero takes the remembered parameter; anything else is remembered.
uint8_t Remembered(uint8_t param, uint8_t& memory) {
  if (param != 0) {
    memory = param;
    return param;
  }
  return memory;
}

// The parameter of a plain or combined volume slide: zero takes the memory, and a down
// nibble wins over an up nibble.
uint8_t ResolveVolumeSlide(ChannelState& ch, uint8_t param) {
  if (param == 0) param = ch.volumeSlideParam;
  if ((param & 0x0F) != 0) param &= 0x0F;
  ch.volumeSlideParam = param;
  ch.param = param;
  return param;
}

void SetSlideStep(ChannelState& ch, uint8_t param) {
  const int x = param >> 4;
  const int y = param & 0x0F;
  ch.volumeSlideStep = static_cast<int8_t>(y > 0 ? -y : x);
}

void SetPanning(uint8_t channel, uint8_t param) {
  // 129..255 other than 164 name no position: the pan stays as it is.
  uint8_t pan;
  if (param < 128) {
    pan = param / 8;
  } else if (param == 128) {
    pan = 15;
  } else if (param == 164) {
    pan = 7;
  } else {
    return;
  }
  channels[channel].pan = pan;
  GusSetVoicePan(channel, pan);
}

void SetSampleOffset(uint8_t channel, uint8_t param) {
  const ChannelState& ch = channels[channel];
  const uint32_t length = ChannelInstrument(ch).length;
  uint32_t offset = 256u * param;
  if (offset > length) offset = length;
  GusSetVoicePosition(channel, ChannelSampleBase(ch) + offset);
}

void PositionJump(uint8_t param) {
  if (param >= orderCount) return;
  nextOrderPos = param;
  if (jumpPending == 0) nextRow = 0;
  jumpPending = 1;
}

void PatternBreak(uint8_t param) {
  nextOrderPos = static_cast<uint8_t>(orderPos + 1);
  nextRow = static_cast<uint8_t>(10 * (param >> 4) + (param & 0x0F));
  jumpPending = 1;
}

void SpeedOrTempo(uint8_t param) {
  if (param <= 32) {
    speed = param;
    return;
  }
  tempo = param;
  // 10000 / tempo, rounded to the nearest quarter-interrupt unit.
  tickInterval = static_cast<uint16_t>((param / 2 + 10000) / param);
}

void RowEffect(uint8_t channel, uint8_t effect, uint8_t param) {
  ChannelState& ch = channels[channel];
  const uint8_t x = param >> 4;
  const uint8_t y = param & 0x0F;
  switch (effect) {
    case kEffectArpeggio:
      ch.arpeggioHigh = x;
      ch.arpeggioLow = y;
      ch.arpeggioStep = 0;
      ch.baseNote = ch.note;
      break;
    case kEffectPortaUp:
      ch.param = Remembered(param, ch.portaUpParam);
      ch.effectDelay = kFromSecondTick;
      break;
    case kEffectPortaDown:
      ch.param = Remembered(param, ch.portaDownParam);
      ch.effectDelay = kFromSecondTick;
      break;
    case kEffectTonePorta:
      if (param > 0) {
        ch.portaSpeed = param;
      } else {
        ch.param = static_cast<uint8_t>(ch.portaSpeed);
      }
      ch.effectDelay = kFromSecondTick;
      if (ch.period == ch.targetPeriod) ch.effect = kEffectNone;
      break;
    case kEffectVibrato: {
      const uint8_t speedNibble = x != 0 ? x : (ch.vibratoParam >> 4);
      const uint8_t depthNibble = y != 0 ? y : (ch.vibratoParam & 0x0F);
      ch.vibratoParam = static_cast<uint8_t>(speedNibble << 4 | depthNibble);
      ch.param = ch.vibratoParam;
      break;
    }
    case kEffectTonePortaVolSlide:
      ResolveVolumeSlide(ch, param);
      break;
    case kEffectVibratoVolSlide:
      SetSlideStep(ch, ResolveVolumeSlide(ch, param));
      break;
    case kEffectTremolo:
      ch.param = Remembered(param, ch.tremoloParam);
      break;
    case kEffectSetPan:
      SetPanning(channel, param);
      break;
    case kEffectSampleOffset:
      SetSampleOffset(channel, param);
      break;
    case kEffectVolumeSlide:
      SetSlideStep(ch, ResolveVolumeSlide(ch, param));
      ch.effectDelay = kFromSecondTick;
      break;
    case kEffectPositionJump:
      PositionJump(param);
      break;
    case kEffectSetVolume: {
      const uint8_t volume = param > 64 ? 64 : param;
      ch.param = volume;
      RampChannelVolume(channel, volume);
      break;
    }
    case kEffectPatternBreak:
      PatternBreak(param);
      break;
    case kEffectExtended:
      RowExtendedCommand(channel, param);
      break;
    case kEffectSpeedTempo:
      SpeedOrTempo(param);
      break;
    case kEffectSetSpeed:
      speed = param;
      break;
    case kEffectPortaDownFine:
    case kEffectPortaUpFine:
      RowPortamentoWithFineForms(channel, effect, param);
      break;
    case kEffectVolumeSlideFine:
      RowVolumeSlideWithFineForms(channel, param);
      break;
    case kEffectRetrigger:
      if (y > 0 && ch.retriggerCount == 0) ch.retriggerCount = y;
      break;
    case kEffectGlobalVolume:
      if (param <= 64) globalVolume = param;
      break;
    default:
      // Not an effect a cell may carry (19, 20 and everything past the table).
      ch.effect = kEffectNone;
      ch.param = 0;
      break;
  }
}

void RowEffectsForChannel(const PatternCell* block, uint8_t channel) {
  ChannelState& ch = channels[channel];
  if (ch.note == kNoteCut) GusStopVoice(channel);
  if (ch.startHandled != 0) {
    // Row start has already carried out this row's effect.
    ch.startHandled = 0;
    return;
  }
  const PatternCell cell = CellAt(block, channel);
  // Consecutive retrigger rows keep one countdown.
  if (ch.effect != kEffectRetrigger) ch.retriggerCount = 0;
  ch.effectDelay = 0;
  ch.effect = cell.effect;
  ch.param = cell.param;
  if (cell.volume != kNoVolume && cell.effect != kEffectSetVolume) {
    RampChannelVolume(channel, cell.volume > 64 ? 64 : cell.volume);
  }
  if (cell.effect == kEffectNone) return;
  RowEffect(channel, cell.effect, cell.param);
}

}  // namespace

void RowEffects() {
  const PatternCell* block = patternStore.GetPattern(orderList[orderPos]);
  nextOrderPos = orderPos;
  nextRow = row;
  jumpPending = 0;
  patternDelay = 0;
  ResetRowPatternLoop();
  const int count = activeChannels < kMaxChannels ? activeChannels : kMaxChannels;
  for (int channel = 0; channel < count; ++channel) {
    RowEffectsForChannel(block, static_cast<uint8_t>(channel));
  }
}

}  // namespace veska
