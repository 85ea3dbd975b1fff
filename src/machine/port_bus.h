// The ISA bus: devices claim port ranges. A read of a port nobody claims returns 0xFF; a write
// there is dropped. Every access runs under the device lock, so the main flow and the thread
// that advances the machine never touch a device at the same time.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "machine/clock.h"
#include "machine/device_lock.h"
#include "machine/port_device.h"
#include "machine/ticks.h"

namespace machine {

enum class PortAccessKind : uint8_t { kOut8, kOut16, kIn8 };

struct PortAccess {
  Ticks time;
  bool inInterrupt;
  PortAccessKind kind;
  uint16_t port;
  uint16_t value;
};

// Sees every access the system makes (recording tests, port traces). Called under the device
// lock, after the access has taken effect.
class PortObserver {
 public:
  virtual ~PortObserver() = default;
  virtual void OnPortAccess(const PortAccess& access) = 0;
};

class PortBus {
 public:
  void Claim(uint16_t first, uint16_t last, PortDevice* device);
  void Release(PortDevice* device);

  // Inline: the system makes millions of these a song, nearly all of them to the card.
  uint8_t In8(uint16_t port) {
    std::lock_guard lock(deviceLock_);
    PortDevice* device = devices_[port];
    // An ISA bus with nothing answering floats high.
    const uint8_t value = device != nullptr ? device->In8(port) : 0xFF;
    if (observer_ != nullptr) Notify(PortAccessKind::kIn8, port, value);
    return value;
  }
  void Out8(uint16_t port, uint8_t value) {
    std::lock_guard lock(deviceLock_);
    if (PortDevice* device = devices_[port]) device->Out8(port, value);
    if (observer_ != nullptr) Notify(PortAccessKind::kOut8, port, value);
  }
  void Out16(uint16_t port, uint16_t value);

  void SetObserver(PortObserver* observer);
  // The clock that stamps each access for the observer.
  void SetClock(const Clock* clock);
  machine::DeviceLock& DeviceLock() { return deviceLock_; }

 private:
  // Only with an observer set.
  void Notify(PortAccessKind kind, uint16_t port, uint16_t value);

  machine::DeviceLock deviceLock_;
  const Clock* clock_ = nullptr;
  std::array<PortDevice*, 65536> devices_{};
  PortObserver* observer_ = nullptr;
};

}  // namespace machine
