/*
 * Adjusts a prepared note start from the cell's volume column and effect. Results go into the
 * NoteStart, and the two effects finished here are also recorded in the channel with startHandled
 * set.
 */
#include "gus/gus.h"
#include "player/note_start.h"

namespace veska {

namespace {
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kExtendedNoteCut = 0xC;
constexpr uint8_t kExtendedNoteDelay = 0xD;
}  // namespace

void NoteStartEffects(NoteStart& start) {
  ChannelState& ch = channels[start.channel];
  const PatternCell& cell = start.cell;

  // 64 itself is left to the row effects, which apply the volume column on the same tick.
  if (cell.volume < kMaxVolume) start.volume = cell.volume;

  // Runs after the volume column, so a set volume effect overrides it.
  switch (cell.effect) {
    case kEffectSampleOffset:
      // The parameter counts 256-byte steps: 0x12 gives offset 4608.
      start.startOffset = static_cast<uint32_t>(cell.param) * 256;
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
      // Only a cut at tick 0 acts here: the voice stops at once and kHold keeps the note from
      // starting.
      if (command == kExtendedNoteCut && value == 0) {
        start.action = NoteAction::kHold;
        GusStopVoice(start.channel);
      } else if (command == kExtendedNoteDelay) {
        // A delay of 0 is an ordinary start.
        start.action = value > 0 ? NoteAction::kDelay : NoteAction::kStart;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace veska
