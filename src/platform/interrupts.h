// The processor's interrupt flag and the interrupt vector table.
#pragma once
#include <cstdint>

namespace platform {

// An interrupt handler as installed in a vector; a plain procedure.
using InterruptHandler = void (*)();

constexpr uint8_t kTimerVector = 8;

// CLI / STI. While the main flow has interrupts off, no interrupt is delivered; one that fell
// due meanwhile is delivered when they are turned back on.
void DisableInterrupts();
void EnableInterrupts();

InterruptHandler GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, InterruptHandler handler);

// Calls a handler as the processor would on an interrupt (flags pushed, interrupts off): used to
// chain to the handler that was installed before.
void CallInterruptHandler(InterruptHandler handler);

}  // namespace platform
