// Finished frames on their way from the program's main flow to the display, each stamped with
// the virtual time at which it was finished. The display takes a frame once the sound of that
// moment plays, so picture and sound stay in step. Thread-safe; holds a bounded number of
// frames (the oldest are dropped when the display falls behind).
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "machine/machine.h"

namespace host {

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity = 32) : capacity_(capacity) {}

  // Main flow: the machine's frame as it is now, stamped with the machine's time or with
  // stamp. True when no frame was waiting before it.
  bool Push(machine::Machine& machine, std::optional<machine::Ticks> stamp = std::nullopt);
  // Display: the newest frame finished at or before heard, into shown; older ones are dropped.
  // False when no frame is due.
  bool TakeDue(machine::Ticks heard, machine::FrameCapture& shown);
  // The stamp of the oldest frame waiting, when there is one.
  std::optional<machine::Ticks> NextTime() const;
  void Clear();
  std::size_t Size() const;

 private:
  std::size_t capacity_;
  mutable std::mutex lock_;
  std::deque<std::unique_ptr<machine::FrameCapture>> frames_;
  std::vector<std::unique_ptr<machine::FrameCapture>> spare_;  // reused, not reallocated
};

}  // namespace host
