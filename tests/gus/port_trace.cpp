/*
 * Turns port traffic into lines of text, so that what a driver did and what it should do compare
 * as two string vectors. Recorder and builder both format through Describe, so a mismatch always
 * means another port, width, value or order. The fixture binds a new machine to the platform, puts
 * the recorder on its bus and resets the driver's globals, and tests set their own ports after
 * that. A scripted card may then claim the register ports to answer reads. It must be destroyed
 * before the fixture, because it releases its ports through the machine's bus.
 */
#include "port_trace.h"

#include <cstdio>

#include "gus/gus.h"
#include "machine/cpu.h"
#include "platform/binding.h"

namespace gus_test {

std::string Describe(machine::PortAccessKind kind, uint16_t port, uint16_t value) {
  char text[32];
  switch (kind) {
    case machine::PortAccessKind::kOut8:
      std::snprintf(text, sizeof text, "out8 %03x %02x", port, value);
      break;
    case machine::PortAccessKind::kOut16:
      std::snprintf(text, sizeof text, "out16 %03x %04x", port, value);
      break;
    case machine::PortAccessKind::kIn8:
      std::snprintf(text, sizeof text, "in8 %03x %02x", port, value);
      break;
  }
  return text;
}

bool InterruptsMasked(machine::Machine& machine) {
  return machine.cpu().MaskedHere();
}

void PortRecorder::OnPortAccess(const machine::PortAccess& access) {
  lines.push_back(Describe(access.kind, access.port, access.value));
  // Pushed together with the text, so masked[i] belongs to lines[i]. The flag has to be sampled
  // during the access, as the driver may change it before the next one.
  masked.push_back(InterruptsMasked(machine_));
}

Expected& Expected::Out8(uint16_t offset, uint8_t value) {
  lines.push_back(
      Describe(machine::PortAccessKind::kOut8, static_cast<uint16_t>(base_ + offset), value));
  return *this;
}

Expected& Expected::In8(uint16_t offset, uint8_t value) {
  lines.push_back(
      Describe(machine::PortAccessKind::kIn8, static_cast<uint16_t>(base_ + offset), value));
  return *this;
}

Expected& Expected::Out16(uint16_t offset, uint16_t value) {
  lines.push_back(
      Describe(machine::PortAccessKind::kOut16, static_cast<uint16_t>(base_ + offset), value));
  return *this;
}

Expected& Expected::W16(uint8_t reg, uint16_t value) {
  return Out8(0x103, reg).Out16(0x104, value);
}

Expected& Expected::Delay(int times) {
  // Each delay is seven reads, so Delay(10) adds 70 lines.
  for (int i = 0; i < 7 * times; ++i) {
    In8(0x100, delayReads_);
  }
  return *this;
}

Expected& Expected::Poke(uint32_t address, uint8_t value) {
  // The address goes out in two parts: 0x12345 puts 0x2345 in register 0x43 and 0x01 in register
  // 0x44.
  W16(0x43, static_cast<uint16_t>(address)).W8(0x44, static_cast<uint8_t>(address >> 16));
  return Out8(0x107, value);
}

Expected& Expected::Peek(uint32_t address, uint8_t value) {
  W16(0x43, static_cast<uint16_t>(address)).W8(0x44, static_cast<uint8_t>(address >> 16));
  return In8(0x107, value);
}

Expected& Expected::Append(const Expected& other) {
  lines.insert(lines.end(), other.lines.begin(), other.lines.end());
  return *this;
}

ScriptedCard::ScriptedCard(machine::PortBus& bus, uint16_t base) : bus_(bus), base_(base) {
  // The bus is given this object's own address, hence the release in the destructor and the
  // deleted copies.
  bus_.Claim(static_cast<uint16_t>(base + 0x100), static_cast<uint16_t>(base + 0x10F), this);
}

ScriptedCard::~ScriptedCard() {
  bus_.Release(this);
}

uint8_t ScriptedCard::In8(uint16_t port) {
  const int offset = port - base_;
  if (offset == 0x100) {
    return 0x02;
  }
  if (offset == 0x107) {
    return dramAnswer;
  }
  if (offset == 0x105 && !dataHighReads.empty()) {
    const uint8_t value = dataHighReads.front();
    dataHighReads.pop_front();
    return value;
  }
  return 0;
}

DriverFixture::DriverFixture(bool cardPresent, uint16_t cardBase) {
  machine::MachineConfig config;
  config.gusPresent = cardPresent;
  config.gusBasePort = cardBase;
  machine = std::make_unique<machine::Machine>(config);
  platform::BindMachine(machine.get());
  recorder = std::make_unique<PortRecorder>(*machine);
  machine->ports().SetObserver(recorder.get());
  veska::gusBasePort = 0x200;
  // From base 0 the variables run from 0x102 to 0x107, so a test that forgets to set them sees
  // those ports in its trace.
  SetPortVariables(0);
}

DriverFixture::~DriverFixture() {
  // Both pointers are withdrawn while the machine and the recorder still exist; the members are
  // destroyed only after this body.
  machine->ports().SetObserver(nullptr);
  platform::BindMachine(nullptr);
}

void DriverFixture::SetPortVariables(uint16_t base) {
  veska::gusVoiceSelectPort = static_cast<uint16_t>(base + 0x102);
  veska::gusRegisterSelectPort = static_cast<uint16_t>(base + 0x103);
  veska::gusDataLowPort = static_cast<uint16_t>(base + 0x104);
  veska::gusDataHighPort = static_cast<uint16_t>(base + 0x105);
  veska::gusDramPort = static_cast<uint16_t>(base + 0x107);
}

}  // namespace gus_test
