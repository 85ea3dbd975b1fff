#include "platform/binding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/bound_machine.h"

namespace platform {
namespace {

std::atomic<machine::Machine*> bound{nullptr};

}  // namespace

void BindMachine(machine::Machine* m) {
  bound.store(m, std::memory_order_release);
}

machine::Machine* BoundMachine() {
  return bound.load(std::memory_order_acquire);
}

machine::Machine& M() {
  machine::Machine* m = bound.load(std::memory_order_acquire);
  if (m == nullptr) {
    std::fprintf(stderr, "platform: no machine is bound (call platform::BindMachine first)\n");
    std::abort();
  }
  return *m;
}

}  // namespace platform
