// The DOS heap: blocks taken and returned with their sizes.
#pragma once
#include <cstdint>

namespace platform {

// A request that cannot be met ends the program with exit code 203.
void* HeapTake(uint32_t size);
// size must be the size the block was taken with.
void HeapReturn(void* block, uint32_t size);

}  // namespace platform
