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
  // Ports a device may claim: the ten address bits ISA cards decode. An access above them goes
  // nowhere (and the table of routes stays small: nothing to clear for a new machine).
  static constexpr uint32_t kDecodedPorts = 0x400;

  // A claim routes every port of the range to the device's In8 and Out8; the range must lie
  // below kDecodedPorts (std::out_of_range otherwise).
  void Claim(uint16_t first, uint16_t last, PortDevice* device);
  void Release(PortDevice* device);
  // Routes a port the device has claimed to its own handlers instead.
  void SetHandlers(uint16_t port, PortIn8 in8, PortOut8 out8);
  // Routes whole 16-bit writes to a port the device has claimed, and takes whole, to a handler.
  void SetWordHandler(uint16_t port, PortOut16 out16);

  // Inline, and straight to the port's handler when the machine runs on one thread with nobody
  // watching: the system makes millions of these a song, nearly all of them to the card.
  uint8_t In8(uint16_t port) {
    const Slot& slot = SlotOf(port);
    if (direct_ && slot.device != nullptr) return slot.in8(*slot.device, port);
    return LockedIn8(port);
  }
  void Out8(uint16_t port, uint8_t value) {
    const Slot& slot = SlotOf(port);
    if (direct_ && slot.device != nullptr) return slot.out8(*slot.device, port, value);
    LockedOut8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) {
    const Slot& slot = SlotOf(port);
    if (direct_ && slot.out16 != nullptr) return slot.out16(*slot.device, port, value);
    LockedOut16(port, value);
  }

  void SetObserver(PortObserver* observer);
  // The clock that stamps each access for the observer.
  void SetClock(const Clock* clock);
  // Whether accesses take the device lock; only while no thread holds it or runs the machine.
  void SetLocking(bool on);
  machine::DeviceLock& DeviceLock() { return deviceLock_; }

 private:
  // All null: nobody there.
  struct Slot {
    PortDevice* device;
    PortIn8 in8;
    PortOut8 out8;
    PortOut16 out16;  // only for a word handler of the device's own
  };

  const Slot& SlotOf(uint16_t port) const { return port < kDecodedPorts ? slots_[port] : kNowhere; }
  Slot& ClaimedSlot(uint16_t port);
  uint8_t LockedIn8(uint16_t port);
  void LockedOut8(uint16_t port, uint8_t value);
  void LockedOut16(uint16_t port, uint16_t value);
  // Only with an observer set.
  void Notify(PortAccessKind kind, uint16_t port, uint16_t value);

  machine::DeviceLock deviceLock_;
  // No lock to take and no observer to tell: the accesses go straight to the handlers.
  bool direct_ = false;
  PortObserver* observer_ = nullptr;
  const Clock* clock_ = nullptr;
  static constexpr Slot kNowhere{};
  std::array<Slot, kDecodedPorts> slots_{};
};

}  // namespace machine
