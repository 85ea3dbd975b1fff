// The once-per-row effect pass: volume column, parameter memories, one-shot effects, the
// extended commands with the pattern loop, the fine and extra-fine portamento and volume-slide
// forms, and the state the per-tick pass runs from (effect, param, effectDelay and the
// effect's own fields).
#include "player/row_effects.h"

#include "gus/gus.h"
#include "player/effect_channel.h"
#include "player/pattern_store.h"
#include "player/periods.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace veska {

namespace {

// What the loop ends of the row being processed have done: a later channel's loop end on the
// same row must not undo or restart what a lower one decided.
enum class RowLoop : uint8_t { kNothing, kJumped, kEnded };
RowLoop rowLoop = RowLoop::kNothing;

// The loop state belongs to the song: channels ending a loop on one row share its count. Once
// the count is used up on a row, or the loop has ended on it, further loop ends on that row
// change nothing; otherwise two channels on one row would restart the loop on every pass and
// it would never end.
void PatternLoop(uint8_t count) {
  if (count == 0) {
    loopStartRow = row;
    return;
  }
  if (rowLoop == RowLoop::kEnded) return;
  if (loopRunning == 0) {
    loopCount = count;
    loopRunning = 1;
  }
  if (loopCount == 0) {
    // Used up by a lower channel on this very row: the jump it chose stands, and the loop
    // ends when the song next comes here.
    if (rowLoop == RowLoop::kJumped) return;
    loopRunning = 0;
    loopStartRow = 0;
    rowLoop = RowLoop::kEnded;
    return;
  }
  --loopCount;
  nextRow = static_cast<uint8_t>(loopStartRow);
  jumpPending = 1;
  rowLoop = RowLoop::kJumped;
}

void ResetRowPatternLoop() {
  rowLoop = RowLoop::kNothing;
}

void RowExtendedCommand(uint8_t channel, uint8_t param) {
  ChannelState& ch = channels[channel];
  const uint8_t y = param & 0x0F;
  switch (param >> 4) {
    case kExtFinePortaUp:
      ch.period = PeriodSlidUp(ch.period, 4 * y);
      ProgramPeriod(channel, ch.period);
      break;
    case kExtFinePortaDown:
      ch.period = PeriodSlidDown(ch.period, 4 * y);
      ProgramPeriod(channel, ch.period);
      break;
    case kExtVibratoWaveform:
      ch.vibratoWaveform = y;
      break;
    case kExtPatternLoop:
      PatternLoop(y);
      break;
    case kExtSetPan:
      ch.pan = y;
      GusSetVoicePan(channel, y);
      break;
    case kExtRetrigger:
      if (y > 0) ch.retriggerCount = static_cast<uint8_t>(y - 1);
      break;
    case kExtFineVolumeUp:
      SetChannelVolumeNow(channel, ch.volume + y);
      break;
    case kExtFineVolumeDown:
      SetChannelVolumeNow(channel, ch.volume - y);
      break;
    case kExtNoteDelay:
      if (y > 0) {
        // The note starts on tick y.
        ch.effectDelay = static_cast<uint8_t>(y + 1);
      } else {
        // Row start has already started it.
        ch.effect = kEffectNone;
      }
      break;
    case kExtPatternDelay:
      patternDelay = y;
      break;
    default:
      // Finetune is row start's; note cut counts down per tick; the rest do nothing.
      break;
  }
}

// The S3M portamento and volume-slide commands with their fine and extra-fine forms. Each
// rewrites the effect into the form the per-tick pass runs.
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
      param = static_cast<uint8_t>(((down ? kExtFinePortaDown : kExtFinePortaUp) << 4) + y);
    } else {
      ch.effect = down ? kEffectPortaDownExtraFine : kEffectPortaUpExtraFine;
      param = y;
    }
  } else {
    ch.effect = down ? kEffectPortaDown : kEffectPortaUp;
  }
  ch.param = param;
  ch.effectDelay = kFromSecondTick;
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
  ch.effectDelay = kFromSecondTick;
}

// Zero takes the remembered parameter; anything else is remembered.
uint8_t Remembered(uint8_t param, uint8_t& memory) {
  if (param != 0) {
    memory = param;
    return param;
  }
  return memory;
}

// A plain or combined volume slide: zero takes the memory, and a down nibble wins over an up
// nibble; the ticks then move the volume by the step.
void ResolveVolumeSlide(ChannelState& ch, uint8_t param) {
  if (param == 0) param = ch.volumeSlideParam;
  if ((param & 0x0F) != 0) param &= 0x0F;
  ch.volumeSlideParam = param;
  ch.param = param;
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
  uint32_t offset = kSampleOffsetUnit * param;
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
  if (param <= kHighestSpeed) {
    speed = param;
    return;
  }
  tempo = param;
  // 10000 / tempo, rounded to the nearest quarter-interrupt unit.
  tickInterval = static_cast<uint16_t>((param / 2 + kTickIntervalDividend) / param);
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
    case kEffectVibratoVolSlide:
      ResolveVolumeSlide(ch, param);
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
      ResolveVolumeSlide(ch, param);
      ch.effectDelay = kFromSecondTick;
      break;
    case kEffectPositionJump:
      PositionJump(param);
      break;
    case kEffectSetVolume: {
      const uint8_t volume = param > kMaxVolume ? kMaxVolume : param;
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
      if (param <= kMaxVolume) globalVolume = param;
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
  const PatternCell cell = CellAt(block, row, channel);
  // Consecutive retrigger rows keep one countdown.
  if (ch.effect != kEffectRetrigger) ch.retriggerCount = 0;
  ch.effectDelay = 0;
  ch.effect = cell.effect;
  ch.param = cell.param;
  if (cell.volume != kNoVolume && cell.effect != kEffectSetVolume) {
    RampChannelVolume(channel, cell.volume > kMaxVolume ? kMaxVolume : cell.volume);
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
