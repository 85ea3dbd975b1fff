/*
 * Clears the vector table, then installs the BIOS timer handler.
 */
#include "machine/interrupt_vectors.h"

namespace machine {

InterruptVectors::InterruptVectors(InterruptHandler biosTimerHandler)
    : biosTimerHandler_(biosTimerHandler) {
  for (auto& entry : table_) entry.store(nullptr, std::memory_order_relaxed);
  // Must come after the loop, which nulls this entry too.
  table_[kTimerVector].store(biosTimerHandler, std::memory_order_release);
}

}  // namespace machine
