/*
 * Keeps one slot for each decoded port and sends accesses through it to the device that claimed
 * it. A claim fills the slots with forwarders to the virtual In8 and Out8, which a device may then
 * replace with its own handlers. The locked paths hold the device lock, run the access and tell
 * the observer last, so it sees the value a read returned. The inline accessors bypass them while
 * direct_ is set, so a change of locking or observer recomputes that flag.
 */
#include "machine/port_bus.h"

#include <stdexcept>

#include "machine/cpu.h"

namespace machine {

namespace {

uint8_t DeviceIn8(PortDevice& device, uint16_t port) {
  return device.In8(port);
}

void DeviceOut8(PortDevice& device, uint16_t port, uint8_t value) {
  device.Out8(port, value);
}

}  // namespace

PortBus::Slot& PortBus::ClaimedSlot(uint16_t port) {
  if (port >= kDecodedPorts) throw std::out_of_range("port beyond the decoded ISA range");
  return slots_[port];
}

void PortBus::Claim(uint16_t first, uint16_t last, PortDevice* device) {
  std::lock_guard lock(deviceLock_);
  // Checks the top of the range before any slot changes, so a claim that throws leaves the table
  // as it was; a reversed range claims nothing.
  if (first <= last) ClaimedSlot(last);
  for (uint32_t port = first; port <= last; ++port) {
    // Overwrites the whole slot, so handlers installed before a claim are lost: claim first, then
    // set them.
    slots_[port] = {device, &DeviceIn8, &DeviceOut8, nullptr};
  }
}

void PortBus::Release(PortDevice* device) {
  std::lock_guard lock(deviceLock_);
  for (auto& slot : slots_) {
    if (slot.device == device) slot = {};
  }
}

void PortBus::SetHandlers(uint16_t port, PortIn8 in8, PortOut8 out8) {
  std::lock_guard lock(deviceLock_);
  Slot& slot = ClaimedSlot(port);
  slot.in8 = in8;
  slot.out8 = out8;
}

void PortBus::SetWordHandler(uint16_t port, PortOut16 out16) {
  std::lock_guard lock(deviceLock_);
  ClaimedSlot(port).out16 = out16;
}

void PortBus::SetObserver(PortObserver* observer) {
  std::lock_guard lock(deviceLock_);
  observer_ = observer;
  direct_ = !deviceLock_.Enabled() && observer_ == nullptr;
}

void PortBus::SetLocking(bool on) {
  deviceLock_.SetEnabled(on);
  direct_ = !on && observer_ == nullptr;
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
  const Slot& slot = SlotOf(port);
  // An ISA bus with nothing answering floats high.
  const uint8_t value = slot.device != nullptr ? slot.in8(*slot.device, port) : 0xFF;
  if (observer_ != nullptr) Notify(PortAccessKind::kIn8, port, value);
  return value;
}

void PortBus::LockedOut8(uint16_t port, uint8_t value) {
  std::lock_guard lock(deviceLock_);
  const Slot& slot = SlotOf(port);
  if (slot.device != nullptr) slot.out8(*slot.device, port, value);
  if (observer_ != nullptr) Notify(PortAccessKind::kOut8, port, value);
}

void PortBus::LockedOut16(uint16_t port, uint16_t value) {
  std::lock_guard lock(deviceLock_);
  const Slot& slot = SlotOf(port);
  if (slot.out16 != nullptr) {
    slot.out16(*slot.device, port, value);
  } else if (slot.device != nullptr && slot.device->TakesOut16(port)) {
    slot.device->Out16(port, value);
  } else {
    // The low byte must go first: 0x3F05 written to the VGA's port 0x3C8 selects colour 5, then
    // sends 0x3F to 0x3C9 as its red.
    if (slot.device != nullptr) slot.out8(*slot.device, port, static_cast<uint8_t>(value & 0xFF));
    const uint16_t high = static_cast<uint16_t>(port + 1);
    const Slot& next = SlotOf(high);
    if (next.device != nullptr) next.out8(*next.device, high, static_cast<uint8_t>(value >> 8));
  }
  if (observer_ != nullptr) Notify(PortAccessKind::kOut16, port, value);
}

}  // namespace machine
