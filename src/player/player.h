// The player's control surface and its clock: the operations the main program and the timer
// interrupt call.
#pragma once
#include <cstdint>

namespace veska {

void PlayerInit();
void PlayerStart();
void PlayerStop();
void PlayerUnload();
void ChannelReset(uint16_t channel);
void SetTimerDivisor(uint16_t divisor);
void TimerInterrupt();
void PlayerTick();

// Set by traces: called at the end of every tick, in the interrupt. Null when nobody listens.
extern void (*tickObserver)();

}  // namespace veska
