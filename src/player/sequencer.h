// The player's clock and sequencer: the timer divisor, the tick countdown in quarter-interrupt
// units, the accumulator that decides when the previous timer handler runs, and that handler;
// the timer interrupt and the tick it runs.
#pragma once
#include <cstdint>

#include "platform/interrupts.h"
#include "player/relaxed_value.h"

namespace veska {

constexpr uint16_t kPlayingTimerDivisor = 1193;  // about 1000.15 interrupts a second
constexpr uint16_t kStoppedTimerDivisor = 65535;
constexpr uint16_t kCountdownPerInterrupt = 4;

// Written by PlayerStop in the main flow while the interrupt may still read it.
extern RelaxedWord timerDivisor;
// Length of one tick in quarter-interrupt units; the tempo command recomputes it.
extern uint16_t tickInterval;
extern uint16_t tickCountdown;
extern uint16_t chainAccumulator;
extern platform::InterruptHandler previousTimerHandler;

void SetTimerDivisor(uint16_t divisor);
void TimerInterrupt();
void PlayerTick();

// Set by traces: called at the end of every tick, in the interrupt. Null when nobody listens.
extern void (*tickObserver)();

}  // namespace veska
