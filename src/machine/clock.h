// The one virtual clock of the machine. Advanced by Machine::Advance; read by every device to
// stamp what happens "now".
#pragma once
#include <atomic>

#include "machine/ticks.h"

namespace machine {

class Clock {
 public:
  Ticks Now() const { return now_.load(std::memory_order_acquire); }
  void Set(Ticks t) { now_.store(t, std::memory_order_release); }

 private:
  std::atomic<Ticks> now_{0};
};

}  // namespace machine
