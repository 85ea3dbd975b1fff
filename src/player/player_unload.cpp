/*
 * Stops a playing song before freeing the patterns its ticks read, then clears the instruments and
 * rewinds card memory.
 */
#include <cstring>

#include "loader/pattern_store.h"
#include "player/player.h"
#include "player/player_state.h"

namespace veska {

void PlayerUnload() {
  if (playing == 1) PlayerStop();
  if (loaded == 0) return;
  loaded = 0;
  patternStore.FreeAllPatterns();
  cardMemoryNext = 16;
  std::memset(instruments, 0, sizeof instruments);
}

}  // namespace veska
