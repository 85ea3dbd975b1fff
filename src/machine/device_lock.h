// The lock that serialises every device access. A machine that only one thread ever touches
// (the deterministic headless runs and renders) can switch it off: there it guards nothing and
// would cost a lock and an unlock on every port access.
#pragma once
#include <mutex>

namespace machine {

class DeviceLock {
 public:
  void lock() {
    if (enabled_) mutex_.lock();
  }
  void unlock() {
    if (enabled_) mutex_.unlock();
  }
  // Only while no thread holds the lock or runs the machine.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

 private:
  std::mutex mutex_;
  bool enabled_ = true;
};

}  // namespace machine
