/*
 * Returns one channel's state to its defaults in memory, writing nothing to the card; out-of-range
 * channels are ignored.
 */
#include "player/player.h"
#include "player/player_state.h"

namespace veska {

void ChannelReset(uint16_t channel) {
  if (channel >= kMaxChannels) return;
  ChannelState& ch = channels[channel];
  // Clears every field, so the non-zero defaults must follow.
  ch = ChannelState{};
  ch.period = ch.targetPeriod = kPeriodC4;
  ch.note = ch.baseNote = kNoteC4;
  ch.instrument = 0;
  ch.pan = 7;
  ch.effect = kEffectNone;
}

}  // namespace veska
