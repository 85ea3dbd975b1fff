#include "machine/port_bus.h"

#include "machine/cpu.h"

namespace machine {

void PortBus::Claim(uint16_t first, uint16_t last, PortDevice* device) {
  std::lock_guard lock(deviceLock_);
  for (uint32_t port = first; port <= last; ++port) devices_[port] = device;
}

void PortBus::Release(PortDevice* device) {
  std::lock_guard lock(deviceLock_);
  for (auto& slot : devices_) {
    if (slot == device) slot = nullptr;
  }
}

void PortBus::SetObserver(PortObserver* observer) {
  std::lock_guard lock(deviceLock_);
  observer_ = observer;
}

void PortBus::SetClock(const Clock* clock) {
  std::lock_guard lock(deviceLock_);
  clock_ = clock;
}

void PortBus::Notify(PortAccessKind kind, uint16_t port, uint16_t value) {
  PortAccess access{clock_ != nullptr ? clock_->Now() : 0, Cpu::InInterrupt(), kind, port, value};
  observer_->OnPortAccess(access);
}

uint8_t PortBus::LockedIn8(uint16_t port) {
  std::lock_guard lock(deviceLock_);
  PortDevice* device = devices_[port];
  // An ISA bus with nothing answering floats high.
  const uint8_t value = device != nullptr ? device->In8(port) : 0xFF;
  if (observer_ != nullptr) Notify(PortAccessKind::kIn8, port, value);
  return value;
}

void PortBus::LockedOut8(uint16_t port, uint8_t value) {
  std::lock_guard lock(deviceLock_);
  if (PortDevice* device = devices_[port]) device->Out8(port, value);
  if (observer_ != nullptr) Notify(PortAccessKind::kOut8, port, value);
}

void PortBus::Out16(uint16_t port, uint16_t value) {
  std::lock_guard lock(deviceLock_);
  PortDevice* device = devices_[port];
  if (device != nullptr && device->TakesOut16(port)) {
    device->Out16(port, value);
  } else {
    if (device != nullptr) device->Out8(port, static_cast<uint8_t>(value & 0xFF));
    const uint16_t high = static_cast<uint16_t>(port + 1);
    if (PortDevice* next = devices_[high]) next->Out8(high, static_cast<uint8_t>(value >> 8));
  }
  if (observer_ != nullptr) Notify(PortAccessKind::kOut16, port, value);
}

}  // namespace machine
