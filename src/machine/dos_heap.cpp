/*
 * Backs each block with its own zeroed host allocation and records its size by address, so that
 * the limit, the running total and the final clean-up work from that record.
 */
#include "machine/dos_heap.h"

#include <cstdio>
#include <cstdlib>

#include "machine/program_exit.h"
#include "platform/dos_errors.h"

namespace machine {
#ifndef NDEBUG
namespace {

[[noreturn]] void Misuse(const char* what, void* block, uint32_t size, uint32_t takenSize) {
  std::fprintf(stderr, "DosHeap: %s (block %p, returned with %u bytes, taken with %u)\n", what,
               block, size, takenSize);
  std::abort();
}

}  // namespace
#endif

DosHeap::DosHeap(Console& console, std::optional<uint32_t> limitBytes)
    : console_(console), limit_(limitBytes) {}

DosHeap::~DosHeap() {
  // A program that ends early returns nothing; the memory goes with the machine.
  for (auto& [block, size] : blocks_) std::free(block);
}

void* DosHeap::Take(uint32_t size) {
  // The sum is 64-bit and cannot wrap. With a limit of 1000 and 900 in use, 100 more fits and 101
  // ends the program.
  if (limit_ && inUse_ + size > *limit_)
    RaiseRuntimeError(console_, platform::kDosHeapOverflow, "");
  // calloc may return null for zero bytes, which would look like an overflow; one byte gives the
  // block an address, while 0 is recorded.
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block == nullptr) RaiseRuntimeError(console_, platform::kDosHeapOverflow, "");
  blocks_.emplace(block, size);
  inUse_ += size;
  return block;
}

void DosHeap::Return(void* block, [[maybe_unused]] uint32_t size) {
  if (block == nullptr) return;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
#ifndef NDEBUG
    Misuse("return of a block the heap never gave out", block, size, 0);
#else
    return;
#endif
  }
#ifndef NDEBUG
  if (it->second != size) Misuse("block returned with the wrong size", block, size, it->second);
#endif
  // Subtracts the recorded size, so the total stays right whatever size a release build's caller
  // passes.
  inUse_ -= it->second;
  std::free(block);
  blocks_.erase(it);
}

}  // namespace machine
