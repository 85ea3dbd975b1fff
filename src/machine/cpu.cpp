/*
 * Tracks per thread who holds the CPU lock and who runs a handler, and mirrors the mask in an
 * atomic flag for other threads; masking and unmasking must pair up on one thread.
 */
#include "machine/cpu.h"

namespace machine {
namespace {

thread_local const Cpu* maskedCpu = nullptr;
thread_local int interruptDepth = 0;
thread_local Machine* interruptedMachine = nullptr;

}  // namespace

Cpu::~Cpu() {
  if (maskedCpu == this) {
    maskedCpu = nullptr;
    masked_.store(false, std::memory_order_release);
    lock_.unlock();
  }
}

void Cpu::DisableInterrupts() {
  if (interruptDepth > 0 || maskedCpu == this) return;
  lock_.lock();
  maskedCpu = this;
  masked_.store(true, std::memory_order_release);
}

bool Cpu::EnableInterrupts() {
  if (interruptDepth > 0 || maskedCpu != this) return false;
  maskedCpu = nullptr;
  // Cleared before the unlock, so it cannot overwrite the true stored by the next thread to take
  // the lock.
  masked_.store(false, std::memory_order_release);
  lock_.unlock();
  return true;
}

bool Cpu::MaskedHere() const {
  return maskedCpu == this;
}

bool Cpu::InInterrupt() {
  return interruptDepth > 0;
}

Machine* Cpu::InterruptedMachine() {
  return interruptedMachine;
}

// The saved machine lets scopes nest: leaving the inner one brings back the outer one's.
Cpu::InterruptScope::InterruptScope(Machine* machine) : previous_(interruptedMachine) {
  interruptedMachine = machine;
  ++interruptDepth;
}

Cpu::InterruptScope::~InterruptScope() {
  --interruptDepth;
  interruptedMachine = previous_;
}

}  // namespace machine
