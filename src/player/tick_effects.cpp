// The per-tick effect pass: runs each channel's effect as the row pass left it, on every tick
// of the row, the first included, and through the repeats of a pattern delay. The pitch
// effects (arpeggio, portamento, tone portamento, vibrato) and those that act on the voice
// itself (the two retriggers, note cut, note delay).
#include "player/tick_effects.h"

#include "gus/gus.h"
#include "player/effect_channel.h"
#include "player/periods.h"
#include "player/player_state.h"

namespace veska {

namespace {

void TickArpeggio(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const uint8_t step = ch.arpeggioStep % 3;
  const unsigned offset = step == 0 ? 0u : (step == 1 ? ch.arpeggioHigh : ch.arpeggioLow);
  unsigned semitone = (ch.baseNote & 0x0F) + offset;
  unsigned octave = (ch.baseNote >> 4) & 0x0F;
  while (semitone > 11) {
    semitone -= 12;
    ++octave;
  }
  ++ch.arpeggioStep;
  // Always the S3M form and unclamped, like the arpeggio's return at row start.
  const uint32_t c4Speed = ChannelInstrument(ch).c4Speed;
  if (c4Speed == 0) return;  // no period without a rate: the pitch stays
  const auto period = static_cast<uint16_t>(S3mPeriod(semitone, octave, c4Speed));
  if (period == 0) return;  // a cut note's octave: nothing to play
  ch.period = period;
  ProgramPeriod(channel, period);
  ch.note = static_cast<uint16_t>(octave * 16 + semitone);
}

void TickPortamento(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const bool up = ch.effect == kEffectPortaUp;
  const int32_t step = 4 * ch.param;
  ch.period = up ? PeriodSlidUp(ch.period, step) : PeriodSlidDown(ch.period, step);
  ProgramPeriod(channel, ch.period);
}

void TickTonePortamento(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const int32_t step = 4 * ch.portaSpeed;
  int32_t period;
  if (ch.period < ch.targetPeriod) {
    period = ch.period + step;
    if (period > ch.targetPeriod) period = ch.targetPeriod;
  } else {
    period = ch.period - step;
    if (period < ch.targetPeriod) period = ch.targetPeriod;
  }
  ch.period = ClampPeriod(period);
  ProgramPeriod(channel, ch.period);
}

void TickVibrato(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const int depth = ch.vibratoParam & 0x0F;
  const int rate = ch.vibratoParam >> 4;
  // Waveform numbers with no table of their own play the sine.
  const int waveform = ch.vibratoWaveform < kVibratoWaveforms ? ch.vibratoWaveform : 0;
  const int w = vibratoTables[waveform][ch.vibratoPos % kVibratoSteps];
  // Division truncates toward zero, so small depths lose their small swings both ways.
  const int offset = depth * w / 16;
  ProgramPeriod(channel, ClampPeriod(ch.period + offset));
  int pos = ch.vibratoPos + rate;
  if (pos >= kVibratoSteps) pos -= kVibratoSteps;
  ch.vibratoPos = static_cast<uint8_t>(pos);
}

// By the step the row pass resolved (plain and combined slides alike).
void TickVolumeSlide(uint8_t channel) {
  const ChannelState& ch = channels[channel];
  SetChannelVolumeNow(channel, ch.volume + ch.volumeSlideStep);
}

void NoteCut(uint8_t channel) {
  ChannelState& ch = channels[channel];
  if ((ch.param & 0x0F) != 0) {
    --ch.param;  // the low nibble counts the ticks down
    return;
  }
  GusRampVolume(channel, static_cast<int16_t>(ch.gusVolume >> 8), kNoteCutRampEnd, kVolumeRampRate);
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
    GusStartVoice(channel, kGusModeLoop, base + kSampleLeadIn, base + instrument.loopStart,
                  base + instrument.loopEnd - 1, frequency, ch.gusVolume);
  } else {
    GusStartVoice(channel, kGusModeOnce, base + kSampleLeadIn, base, base + instrument.length + 1,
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

void TickExtendedCommand(uint8_t channel) {
  ChannelState& ch = channels[channel];
  const uint8_t y = ch.param & 0x0F;
  switch (ch.param >> 4) {
    case kExtRetrigger:
      // Moves the position only: a voice that has stopped stays stopped.
      if (--ch.retriggerCount == 0) {
        GusSetVoicePosition(channel, ChannelSampleBase(ch) + kSampleLeadIn);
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
  if (volume > kMaxVolume) volume = kMaxVolume;
  SetChannelVolumeNow(channel, volume);
  GusSetVoicePosition(channel, ChannelSampleBase(ch) + kSampleLeadIn);
  // Writing the mode sets a voice that has reached its end running again.
  GusSetVoiceMode(channel, ChannelInstrument(ch).loopOn != 0 ? kGusModeLoop : kGusModeOnce);
  ch.retriggerCount = ch.param & 0x0F;
}

// Tone portamento and vibrato each with a volume slide, in the order they act on the voice.
void TickTonePortaVolSlide(uint8_t channel) {
  TickVolumeSlide(channel);
  TickTonePortamento(channel);
}

void TickVibratoVolSlide(uint8_t channel) {
  TickVibrato(channel);
  TickVolumeSlide(channel);
}

using TickHandler = void (*)(uint8_t channel);

// The per-tick part of each effect, by effect number; an effect without one acts once, on
// the row's first tick, or not at all.
constexpr TickHandler tickEffectTable[kEffectCount] = {
    TickArpeggio,             // kEffectArpeggio
    TickPortamento,           // kEffectPortaUp
    TickPortamento,           // kEffectPortaDown
    TickTonePortamento,       // kEffectTonePorta
    TickVibrato,              // kEffectVibrato
    TickTonePortaVolSlide,    // kEffectTonePortaVolSlide
    TickVibratoVolSlide,      // kEffectVibratoVolSlide
    nullptr,                  // kEffectTremolo
    nullptr,                  // kEffectSetPan
    nullptr,                  // kEffectSampleOffset
    TickVolumeSlide,          // kEffectVolumeSlide
    nullptr,                  // kEffectPositionJump
    nullptr,                  // kEffectSetVolume
    nullptr,                  // kEffectPatternBreak
    TickExtendedCommand,      // kEffectExtended
    nullptr,                  // kEffectSpeedTempo
    nullptr,                  // kEffectSetSpeed
    nullptr,                  // kEffectPortaDownFine (the row pass rewrites it)
    nullptr,                  // kEffectPortaUpFine (likewise)
    nullptr,                  // kEffectPortaDownExtraFine
    nullptr,                  // kEffectPortaUpExtraFine
    nullptr,                  // kEffectVolumeSlideFine
    TickRetriggerWithVolume,  // kEffectRetrigger
    nullptr,                  // kEffectGlobalVolume
};

void TickEffect(uint8_t channel) {
  const uint8_t effect = channels[channel].effect;
  if (effect < kEffectCount && tickEffectTable[effect] != nullptr) tickEffectTable[effect](channel);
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
