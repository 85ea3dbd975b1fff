// Placeholder until the engine lands; its owner deletes this file.
#include "player/player.h"
#include "player/row_start.h"

namespace veska {

void PlayerInit() {}
void PlayerStart() {}
void PlayerStop() {}
void PlayerUnload() {}
void ChannelReset(uint16_t) {}
void SetTimerDivisor(uint16_t) {}
void TimerInterrupt() {}
void PlayerTick() {}
void StartRow() {}
uint16_t PeriodToGusFrequency(uint32_t) {
  return 0;
}

}  // namespace veska
