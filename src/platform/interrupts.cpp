#include "platform/interrupts.h"

#include "machine/cpu.h"
#include "machine/interrupt_vectors.h"
#include "platform/bound_machine.h"

namespace platform {

void DisableInterrupts() {
  M().cpu().DisableInterrupts();
}

void EnableInterrupts() {
  machine::Machine& m = M();
  // An IRQ that fell due while interrupts were off is taken now.
  if (m.cpu().EnableInterrupts()) m.DeliverPendingInterrupt();
}

InterruptHandler GetInterruptVector(uint8_t vector) {
  return M().vectors().Get(vector);
}

void SetInterruptVector(uint8_t vector, InterruptHandler handler) {
  M().vectors().Set(vector, handler);
}

void CallInterruptHandler(InterruptHandler handler) {
  M().CallInterruptHandler(handler);
}

}  // namespace platform
