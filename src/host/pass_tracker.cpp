#include "host/pass_tracker.h"

namespace host {

bool PassTracker::OnRowStart(uint8_t order, uint8_t row, bool loopRunning) {
  const std::size_t key = static_cast<std::size_t>(order) * 256 + row;
  if (visited_.test(key) && !loopRunning) {
    visited_.reset();
    visited_.set(key);
    return true;
  }
  visited_.set(key);
  return false;
}

}  // namespace host
