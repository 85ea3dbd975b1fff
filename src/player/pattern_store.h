// The pattern store: the table of nine operations through which the loaders store patterns
// and the engine fetches them. PlayerInit fills it with the default store.
#pragma once
#include <cstdint>

#include "player/player_state.h"

namespace veska {

struct PatternStore {
  void (*InitStore)(uint16_t patternCount, uint16_t blockSize);
  void (*FreeAllPatterns)();
  void (*AllocatePattern)(uint16_t pattern);
  void (*StorePattern)(uint16_t pattern, const uint8_t* source);
  void (*FreePattern)(uint16_t pattern);
  const PatternCell* (*GetPattern)(uint16_t pattern);  // null when it has no block
  void (*AnnounceNextPattern)(uint16_t pattern);
  void (*BeginRow)(uint16_t pattern);
  void (*EndRow)(uint16_t pattern);
};

extern PatternStore patternStore;

// Resets the default store's bookkeeping and fills patternStore with its operations.
void InstallDefaultPatternStore();

}  // namespace veska
