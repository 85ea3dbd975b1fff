// Row start: for each channel of a row's first tick, the note, instrument and volume of its
// cell, the note-start effects, and the voice started, held or left for a note delay.
#include "player/row_start.h"

#include "gus/gus.h"
#include "player/pattern_store.h"
#include "player/periods.h"
#include "player/player_state.h"

namespace veska {

namespace {

enum class NoteAction : uint8_t {
  kStart,  // the voice starts from the sample's beginning or offset
  kHold,   // the voice keeps playing; only its volume is ramped
  kDelay,  // nothing goes to the card; a note delay starts the note later
};

struct NoteStart {
  uint8_t channel;
  PatternCell cell;
  NoteAction action;
  uint32_t startOffset;  // byte offset into the sample
  uint16_t note;
  uint16_t volume;
  uint8_t instrument;
  uint32_t c4Speed;
  uint16_t frequency;
};

// Volume column, sample offset, set volume, immediate note cut and note delay.
void NoteStartEffects(NoteStart& start) {
  ChannelState& ch = channels[start.channel];
  const PatternCell& cell = start.cell;

  // 64 itself is left to the row effects, which apply the volume column on the same tick.
  if (cell.volume < kMaxVolume) start.volume = cell.volume;

  switch (cell.effect) {
    case kEffectSampleOffset:
      start.startOffset = static_cast<uint32_t>(cell.param) * kSampleOffsetUnit;
      ch.effect = kEffectSampleOffset;
      ch.param = cell.param;
      ch.startHandled = 1;
      break;
    case kEffectSetVolume: {
      const uint8_t v = cell.param > kMaxVolume ? kMaxVolume : cell.param;
      start.volume = v;
      ch.effect = kEffectSetVolume;
      ch.param = v;
      ch.startHandled = 1;
      break;
    }
    case kEffectExtended: {
      const uint8_t command = cell.param >> 4;
      const uint8_t value = cell.param & 0x0F;
      if (command == kExtNoteCut && value == 0) {
        start.action = NoteAction::kHold;
        GusStopVoice(start.channel);
      } else if (command == kExtNoteDelay) {
        start.action = value > 0 ? NoteAction::kDelay : NoteAction::kStart;
      }
      break;
    }
    default:
      break;
  }
}

bool IsTonePortamento(uint8_t effect) {
  return effect == kEffectTonePorta || effect == kEffectTonePortaVolSlide;
}

// After an arpeggio the pitch goes back to the base note: always the S3M form, no clamp.
void ReturnFromArpeggio(uint8_t channel) {
  ChannelState& ch = channels[channel];
  ch.note = ch.baseNote;
  const uint32_t k = instruments[ch.instrument].c4Speed;
  // An instrument without a C-4 speed, or a cut base note (period 0), gives no pitch: the
  // voice keeps the one it has.
  if (k == 0) return;
  const auto period = static_cast<uint16_t>(NotePeriodS3m(static_cast<uint8_t>(ch.baseNote), k));
  if (period == 0) return;
  ch.period = period;
  GusSetVoiceFrequency(channel, PeriodToGusFrequency(ch.period));
}

void StartChannel(uint8_t channel, const PatternCell& cell) {
  ChannelState& ch = channels[channel];
  NoteStart start{};
  start.channel = channel;
  start.cell = cell;
  start.action = NoteAction::kStart;
  start.volume = ch.volume;
  start.note = ch.note;
  start.frequency = PeriodToGusFrequency(ch.period);

  if (cell.instrument == 0) {
    start.instrument = ch.instrument;
  } else {
    start.instrument = InstrumentSlot(cell.instrument);
    if (start.instrument == ch.instrument) start.action = NoteAction::kHold;
  }
  const Instrument& inst = instruments[start.instrument];
  start.c4Speed = inst.c4Speed;
  if (cell.effect == kEffectExtended && (cell.param >> 4) == kExtSetFinetune) {
    start.c4Speed = finetuneSpeedTable[cell.param & 0x0F];
  }
  // Without a C-4 speed there is no pitch to compute: the channel stays silent.
  const bool pitched = start.c4Speed != 0;

  const bool hasNote = cell.note < kNoteCut;
  if (IsTonePortamento(cell.effect)) {
    start.action = NoteAction::kHold;
    if (hasNote) {
      start.note = cell.note;
      if (pitched) ch.targetPeriod = NoteStartPeriod(cell.note, start.c4Speed);
    }
  } else if (hasNote) {
    start.note = cell.note;
    if (pitched) {
      ch.targetPeriod = ch.period = NoteStartPeriod(cell.note, start.c4Speed);
      start.frequency = PeriodToGusFrequency(ch.period);
    }
    start.action = NoteAction::kStart;
  }

  if (cell.instrument != 0) {
    start.volume = inst.defaultVolume > kMaxVolume ? kMaxVolume : inst.defaultVolume;
    if (start.instrument != ch.instrument) start.action = NoteAction::kStart;
  }

  const auto length = static_cast<int32_t>(inst.length);
  start.startOffset = length > 0 ? kSampleLeadIn : 0;
  ch.startHandled = 0;

  NoteStartEffects(start);

  ch.volume = start.volume;
  ch.note = ch.baseNote = start.note;
  ch.instrument = start.instrument;
  const uint16_t oldGusVolume = ch.gusVolume;
  ch.gusVolume = GusVolumeFor(ch.volume);

  if (length < static_cast<int64_t>(start.startOffset)) {
    start.startOffset = static_cast<uint32_t>(length);
  }

  if (!pitched) {
    GusStopVoice(channel);
    return;
  }
  const uint32_t base = sampleAddress[start.instrument];
  switch (start.action) {
    case NoteAction::kStart:
      if (inst.loopOn != 0) {
        GusStartVoice(channel, kGusModeLoop, base + start.startOffset, base + inst.loopStart,
                      base + inst.loopEnd, start.frequency, kQuietCardVolume);
      } else {
        GusStartVoice(channel, kGusModeOnce, base + start.startOffset, base + start.startOffset,
                      base + inst.length, start.frequency, kQuietCardVolume);
      }
      GusRampVolume(channel, kQuietCardVolume >> 8, ch.gusVolume >> 8, kVolumeRampRate);
      break;
    case NoteAction::kHold:
      GusRampVolume(channel, oldGusVolume >> 8, ch.gusVolume >> 8, kVolumeRampRate);
      break;
    case NoteAction::kDelay:
      break;
  }
}

}  // namespace

void StartRow() {
  const PatternCell* block = patternStore.GetPattern(orderList[orderPos]);
  const uint8_t r = row;
  const int active = activeChannels < kMaxChannels ? activeChannels : kMaxChannels;
  for (int i = 0; i < active; ++i) {
    const auto channel = static_cast<uint8_t>(i);
    const PatternCell cell = CellAt(block, r, i);
    ChannelState& ch = channels[channel];

    if (ch.effect == kEffectArpeggio) ReturnFromArpeggio(channel);

    if (cell.note == kNoteCut) {
      ch.note = kNoteCut;
    } else if (ch.note == kNoteCut) {
      ch.note = ch.baseNote;
    }

    if (cell.note < kNoteCut || cell.instrument != 0) StartChannel(channel, cell);
  }
}

}  // namespace veska
