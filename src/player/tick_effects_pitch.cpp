// The per-tick pitch effects: arpeggio, portamento, tone portamento and vibrato.
#include "player/effect_channel.h"
#include "player/effect_tick_steps.h"
#include "player/player_state.h"

namespace veska {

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
  const uint32_t shifted = (uint32_t{s3mPeriodTable[semitone]} * 16) >> octave;
  const auto period = static_cast<uint16_t>(shifted * 8363 / c4Speed);
  if (period == 0) return;  // a cut note's octave: nothing to play
  ch.period = period;
  ProgramPeriod(channel, period);
  ch.note = static_cast<uint16_t>(octave * 16 + semitone);
}

void TickPortamento(uint8_t channel, bool up) {
  ChannelState& ch = channels[channel];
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
  const int waveform = ch.vibratoWaveform < 3 ? ch.vibratoWaveform : 0;
  const int w = vibratoTables[waveform][ch.vibratoPos & 63];
  // Division truncates toward zero, so small depths lose their small swings both ways.
  const int offset = depth * w / 16;
  ProgramPeriod(channel, ClampPeriod(ch.period + offset));
  int pos = ch.vibratoPos + rate;
  if (pos > 63) pos -= 64;
  ch.vibratoPos = static_cast<uint8_t>(pos);
}

}  // namespace veska
