// Extended commands on a row's first tick, the pattern loop among them.
#include "gus/gus.h"
#include "player/effect_channel.h"
#include "player/effect_extended.h"
#include "player/effect_row_steps.h"
#include "player/player_state.h"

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

}  // namespace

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

}  // namespace veska
