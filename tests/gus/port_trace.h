// Test support: a machine bound to the platform seam with a recorder on its port bus, a
// builder for the expected accesses, and a stand-in card whose register reads are scripted.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace gus_test {

// One port access as text, e.g. "out8 343 4c", "out16 344 8a00", "in8 345 01".
std::string Describe(machine::PortAccessKind kind, uint16_t port, uint16_t value);

// Whether the interrupt flag is clear on the calling context.
bool InterruptsMasked(machine::Machine& machine);

class PortRecorder : public machine::PortObserver {
 public:
  explicit PortRecorder(machine::Machine& machine) : machine_(machine) {}
  void OnPortAccess(const machine::PortAccess& access) override;

  std::vector<std::string> lines;
  // Per access: were interrupts off on the calling context when it happened.
  std::vector<bool> masked;
  void Clear() {
    lines.clear();
    masked.clear();
  }

 private:
  machine::Machine& machine_;
};

// Builds the accesses a driver operation is expected to make through one set of ports.
class Expected {
 public:
  // delayReads: what base + 0x100 answers (0xFF on a bus with nothing there).
  explicit Expected(uint16_t base, uint8_t delayReads = 0x02)
      : base_(base), delayReads_(delayReads) {}
  Expected& Out8(uint16_t offset, uint8_t value);
  Expected& Out16(uint16_t offset, uint16_t value);
  Expected& In8(uint16_t offset, uint8_t value);
  Expected& Voice(uint8_t voice) { return Out8(0x102, voice); }
  Expected& W8(uint8_t reg, uint8_t value) { return Out8(0x103, reg).Out8(0x105, value); }
  Expected& W16(uint8_t reg, uint16_t value);
  Expected& R8(uint8_t reg, uint8_t value) { return Out8(0x103, reg).In8(0x105, value); }
  Expected& Delay(int times = 1);  // GusDelay: seven reads of base + 0x100
  Expected& Poke(uint32_t address, uint8_t value);
  Expected& Peek(uint32_t address, uint8_t value);
  Expected& Append(const Expected& other);

  std::vector<std::string> lines;

 private:
  uint16_t base_;
  uint8_t delayReads_;
};

// Stands in for a card's register ports at one base (+0x100..+0x10F): reads of the data-high
// port give scripted values in turn (then 0), reads of the DRAM port give dramAnswer, reads of
// +0x100 give 0x02; writes are taken and dropped.
class ScriptedCard : public machine::PortDevice {
 public:
  ScriptedCard(machine::PortBus& bus, uint16_t base);
  ~ScriptedCard() override;
  ScriptedCard(const ScriptedCard&) = delete;
  ScriptedCard& operator=(const ScriptedCard&) = delete;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t, uint8_t) override {}

  std::deque<uint8_t> dataHighReads;
  uint8_t dramAnswer = 0xAA;

 private:
  machine::PortBus& bus_;
  uint16_t base_;
};

// A fresh machine bound to the platform seam, a recorder on its bus, and the driver's state
// back at its start-up values.
class DriverFixture {
 public:
  explicit DriverFixture(bool cardPresent = false, uint16_t cardBase = 0x240);
  ~DriverFixture();
  DriverFixture(const DriverFixture&) = delete;
  DriverFixture& operator=(const DriverFixture&) = delete;

  // Points the port variables at base as GusDetect would, leaving gusBasePort as given.
  static void SetPortVariables(uint16_t base);

  std::unique_ptr<machine::Machine> machine;
  std::unique_ptr<PortRecorder> recorder;
};

}  // namespace gus_test
