// The processor's interrupt flag, made safe for two threads.
//
// The main flow and the timer interrupt may run on two threads. "Interrupts off" on the main
// flow takes the CPU lock that interrupt delivery also takes, so no handler runs inside a masked
// sequence; "interrupts on" releases it. Inside a handler both calls leave the lock alone (the
// controller delivers no second IRQ 0 before the end-of-interrupt anyway). Lock order: CPU lock,
// then device lock.
#pragma once
#include <atomic>
#include <mutex>

namespace machine {

class Machine;

class Cpu {
 public:
  Cpu() = default;
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // CLI. A second CLI while already off does not lock again.
  void DisableInterrupts();
  // STI. Returns true when this call turned interrupts back on (released the lock).
  bool EnableInterrupts();

  // This thread has interrupts off through DisableInterrupts.
  bool MaskedHere() const;
  // No main-flow thread has interrupts off.
  bool InterruptFlag() const { return !masked_.load(std::memory_order_acquire); }

  std::mutex& Lock() { return lock_; }

  // The calling thread is running an interrupt handler.
  static bool InInterrupt();
  // The machine whose interrupt the calling thread is running, or null.
  static Machine* InterruptedMachine();

  // Marks the calling thread as inside an interrupt handler of machine for its lifetime.
  class InterruptScope {
   public:
    explicit InterruptScope(Machine* machine);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

   private:
    Machine* previous_;
  };

 private:
  std::mutex lock_;
  std::atomic<bool> masked_{false};
};

}  // namespace machine
