/*
 * Keeps the pointers to the current machine and its port bus, which the platform calls load on
 * each use. BindMachine publishes both, and binding null clears both.
 */
#include "platform/binding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/bound_machine.h"

namespace platform {

namespace detail {

std::atomic<machine::Machine*> boundMachine{nullptr};
std::atomic<machine::PortBus*> boundPorts{nullptr};

void NoMachineBound() {
  std::fprintf(stderr, "platform: no machine is bound (call platform::BindMachine first)\n");
  std::abort();
}

}  // namespace detail

void BindMachine(machine::Machine* m) {
  // Ports go first: a thread that sees the new machine through an acquire load then sees its ports
  // too.
  detail::boundPorts.store(m != nullptr ? &m->ports() : nullptr, std::memory_order_release);
  detail::boundMachine.store(m, std::memory_order_release);
}

machine::Machine* BoundMachine() {
  return detail::boundMachine.load(std::memory_order_acquire);
}

}  // namespace platform
