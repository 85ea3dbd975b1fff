/*
 * Holds the timing state TimerInterrupt uses between interrupts.
 */
#include "player/timer_state.h"

namespace veska {

RelaxedWord timerDivisor{kStoppedTimerDivisor};
uint16_t tickInterval;
uint16_t tickCountdown;
uint16_t chainAccumulator;
// While null, TimerInterrupt acknowledges every interrupt itself.
platform::InterruptHandler previousTimerHandler;

}  // namespace veska
