// The player's control surface for the main flow: PlayerInit, PlayerStart, PlayerStop,
// PlayerUnload and ChannelReset.
#pragma once
#include <cstdint>

namespace veska {

void PlayerInit();
void PlayerStart();
void PlayerStop();
void PlayerUnload();
void ChannelReset(uint16_t channel);

}  // namespace veska
