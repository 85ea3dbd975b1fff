#include "gus/gus.h"
#include "platform/interrupts.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/timer_state.h"

namespace veska {

void PlayerStop() {
  // Slow the timer first: the handler may still run once at the slow rate before the old
  // vector is back.
  timerDivisor = kStoppedTimerDivisor;
  SetTimerDivisor(kStoppedTimerDivisor);
  platform::SetInterruptVector(platform::kTimerVector, previousTimerHandler);
  for (uint8_t v = 0; v < kMaxChannels; ++v) {
    GusStopVoice(v);
    GusSetVoicePosition(v, 0);
  }
  playing = 0;
}

}  // namespace veska
