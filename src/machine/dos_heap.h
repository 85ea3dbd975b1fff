// The DOS heap: blocks taken and returned with their sizes. A request that cannot be met ends
// the program with exit code 203. An optional limit caps the bytes taken at once (a PC's
// conventional memory, or a test); blocks come zero-filled so that runs are reproducible.
#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace machine {

class Console;

class DosHeap {
 public:
  DosHeap(Console& console, std::optional<uint32_t> limitBytes);
  ~DosHeap();
  DosHeap(const DosHeap&) = delete;
  DosHeap& operator=(const DosHeap&) = delete;

  void* Take(uint32_t size);
  // size must be the size the block was taken with (checked in debug builds).
  void Return(void* block, uint32_t size);

  uint64_t BytesInUse() const { return inUse_; }
  std::size_t BlocksInUse() const { return blocks_.size(); }

 private:
  Console& console_;
  std::optional<uint32_t> limit_;
  uint64_t inUse_ = 0;
  std::unordered_map<void*, uint32_t> blocks_;
};

}  // namespace machine
