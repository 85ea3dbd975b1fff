// The machine the seam forwards to (platform sources only).
#pragma once
#include <atomic>

#include "machine/machine.h"

namespace platform {

namespace detail {
extern std::atomic<machine::Machine*> boundMachine;
[[noreturn]] void NoMachineBound();
}  // namespace detail

// The bound machine; aborts with a message when none is bound. Inline: every port access of
// the system passes here.
inline machine::Machine& M() {
  machine::Machine* m = detail::boundMachine.load(std::memory_order_acquire);
  if (m == nullptr) [[unlikely]]
    detail::NoMachineBound();
  return *m;
}

}  // namespace platform
