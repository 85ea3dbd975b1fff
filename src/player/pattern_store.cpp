// The pattern store's table and the default store: every pattern in a heap block of its own,
// all blocks of one size.
#include "player/pattern_store.h"

#include <cstring>

#include "platform/heap.h"

namespace veska {

PatternStore patternStore;

namespace {

constexpr uint16_t kStoreSlots = 128;

uint8_t* patternBlocks[kStoreSlots];
uint16_t blockSize;

void DefaultInitStore(uint16_t /*patternCount*/, uint16_t size) {
  // Drops the pointers without freeing: a second load is preceded by an unload.
  for (uint8_t*& block : patternBlocks) block = nullptr;
  blockSize = size;
}

void DefaultFreeAllPatterns() {
  for (uint8_t*& block : patternBlocks) {
    if (block != nullptr) {
      platform::HeapReturn(block, blockSize);
      block = nullptr;
    }
  }
}

// Pattern numbers the table cannot hold are ignored here; the loaders refuse them first.
void DefaultAllocatePattern(uint16_t pattern) {
  if (pattern >= kStoreSlots) return;
  patternBlocks[pattern] = static_cast<uint8_t*>(platform::HeapTake(blockSize));
}

void DefaultStorePattern(uint16_t pattern, const uint8_t* source) {
  if (pattern >= kStoreSlots || patternBlocks[pattern] == nullptr) return;
  std::memcpy(patternBlocks[pattern], source, blockSize);
}

void DefaultFreePattern(uint16_t pattern) {
  if (pattern >= kStoreSlots || patternBlocks[pattern] == nullptr) return;
  platform::HeapReturn(patternBlocks[pattern], blockSize);
  patternBlocks[pattern] = nullptr;
}

const PatternCell* DefaultGetPattern(uint16_t pattern) {
  if (pattern >= kStoreSlots) return nullptr;
  return reinterpret_cast<const PatternCell*>(patternBlocks[pattern]);
}

// The engine's notifications: the default store keeps every pattern at hand already.
void DefaultAnnounceNextPattern(uint16_t) {}
void DefaultBeginRow(uint16_t) {}
void DefaultEndRow(uint16_t) {}

}  // namespace

void InstallDefaultPatternStore() {
  for (uint8_t*& block : patternBlocks) block = nullptr;
  blockSize = 0;
  patternStore = PatternStore{
      DefaultInitStore,           DefaultFreeAllPatterns, DefaultAllocatePattern,
      DefaultStorePattern,        DefaultFreePattern,     DefaultGetPattern,
      DefaultAnnounceNextPattern, DefaultBeginRow,        DefaultEndRow,
  };
}

}  // namespace veska
