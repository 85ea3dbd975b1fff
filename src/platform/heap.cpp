/*
 * Forwards block requests and returns to the bound machine's heap, aborting without one.
 */
#include "platform/heap.h"

#include "machine/dos_heap.h"
#include "platform/bound_machine.h"

namespace platform {

void* HeapTake(uint32_t size) {
  return M().heap().Take(size);
}

void HeapReturn(void* block, uint32_t size) {
  M().heap().Return(block, size);
}

}  // namespace platform
