#include "player/row_start.h"

#include "gus/gus.h"
#include "loader/pattern_store.h"
#include "player/note_period.h"
#include "player/note_start.h"
#include "player/player_state.h"

namespace veska {

namespace {

constexpr uint8_t kLoopMode = 8;
constexpr uint8_t kOnceMode = 0;
constexpr uint16_t kQuietCardVolume = 0x4E00;
constexpr uint8_t kStartRampRate = 31;
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kExtendedSetFinetune = 0x5;

bool IsTonePortamento(uint8_t effect) {
  return effect == kEffectTonePorta || effect == kEffectTonePortaVolSlide;
}

// An instrument number the instrument table cannot hold (a damaged file) names the empty
// record 0: a silent instrument.
uint8_t InstrumentSlot(uint8_t number) {
  return number < kInstrumentSlots ? number : 0;
}

PatternCell CellAt(const PatternCell* block, uint8_t r, int channel) {
  // No block, or a row past the pattern's end, reads as empty cells.
  if (block == nullptr || r >= kRowsPerPattern) return kEmptyCell;
  return block[r * channelCount + channel];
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
  if (cell.effect == kEffectExtended && (cell.param >> 4) == kExtendedSetFinetune) {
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
  start.startOffset = length > 0 ? 2 : 0;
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
        GusStartVoice(channel, kLoopMode, base + start.startOffset, base + inst.loopStart,
                      base + inst.loopEnd, start.frequency, kQuietCardVolume);
      } else {
        GusStartVoice(channel, kOnceMode, base + start.startOffset, base + start.startOffset,
                      base + inst.length, start.frequency, kQuietCardVolume);
      }
      GusRampVolume(channel, kQuietCardVolume >> 8, ch.gusVolume >> 8, kStartRampRate);
      break;
    case NoteAction::kHold:
      GusRampVolume(channel, oldGusVolume >> 8, ch.gusVolume >> 8, kStartRampRate);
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
