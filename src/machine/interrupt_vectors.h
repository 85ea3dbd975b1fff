// The real-mode interrupt vector table, and the BIOS data it keeps for the timer: the BIOS
// handler at vector 8 counts its tick and acknowledges the controller itself.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace machine {

using InterruptHandler = void (*)();

class InterruptVectors {
 public:
  static constexpr uint8_t kTimerVector = 8;

  // Power-on state: every vector empty except the BIOS timer handler at vector 8.
  explicit InterruptVectors(InterruptHandler biosTimerHandler);

  // Safe from any thread: the interrupt reads the vector the main flow sets.
  InterruptHandler Get(uint8_t vector) const {
    return table_[vector].load(std::memory_order_acquire);
  }
  void Set(uint8_t vector, InterruptHandler handler) {
    table_[vector].store(handler, std::memory_order_release);
  }
  InterruptHandler BiosTimerHandler() const { return biosTimerHandler_; }

  // The BIOS timer tick count (0040:006C).
  uint32_t BiosTicks() const { return biosTicks_.load(std::memory_order_acquire); }
  void CountBiosTick() { biosTicks_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::array<std::atomic<InterruptHandler>, 256> table_{};
  InterruptHandler biosTimerHandler_;
  std::atomic<uint32_t> biosTicks_{0};
};

}  // namespace machine
