// The machine the seam forwards to (platform sources only).
#pragma once
#include <atomic>

#include "machine/machine.h"

namespace platform {

namespace detail {
extern std::atomic<machine::Machine*> boundMachine;
// Its bus, kept beside it: a port access then goes one pointer less deep.
extern std::atomic<machine::PortBus*> boundPorts;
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

// The bound machine's ports, likewise.
inline machine::PortBus& Ports() {
  machine::PortBus* ports = detail::boundPorts.load(std::memory_order_acquire);
  if (ports == nullptr) [[unlikely]]
    detail::NoMachineBound();
  return *ports;
}

}  // namespace platform
