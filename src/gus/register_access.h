// GF1 register access inside the driver: select a register, then move its data.
#pragma once
#include <cstdint>

#include "gus/gus.h"
#include "platform/port_io.h"

namespace veska {

// Offsets from the base port.
constexpr uint16_t kGusMixControlOffset = 0x000;
constexpr uint16_t kGusIrqStatusOffset = 0x006;
constexpr uint16_t kGusIrqDmaControlOffset = 0x00B;
constexpr uint16_t kGusRegisterControlOffset = 0x00F;
constexpr uint16_t kGusDelayPortOffset = 0x100;
constexpr uint16_t kGusVoiceSelectOffset = 0x102;
constexpr uint16_t kGusRegisterSelectOffset = 0x103;
constexpr uint16_t kGusDataLowOffset = 0x104;
constexpr uint16_t kGusDataHighOffset = 0x105;
constexpr uint16_t kGusDramOffset = 0x107;

// GF1 registers.
constexpr uint8_t kGusVoiceControl = 0x00;
constexpr uint8_t kGusFrequency = 0x01;
constexpr uint8_t kGusLoopStartHigh = 0x02;
constexpr uint8_t kGusLoopStartLow = 0x03;
constexpr uint8_t kGusLoopEndHigh = 0x04;
constexpr uint8_t kGusLoopEndLow = 0x05;
constexpr uint8_t kGusRampRate = 0x06;
constexpr uint8_t kGusRampStart = 0x07;
constexpr uint8_t kGusRampEnd = 0x08;
constexpr uint8_t kGusCurrentVolume = 0x09;
constexpr uint8_t kGusCurrentHigh = 0x0A;
constexpr uint8_t kGusCurrentLow = 0x0B;
constexpr uint8_t kGusPan = 0x0C;
constexpr uint8_t kGusRampControl = 0x0D;
constexpr uint8_t kGusActiveVoices = 0x0E;
constexpr uint8_t kGusReadVoiceControl = 0x80;
constexpr uint8_t kGusReadRampControl = 0x8D;
constexpr uint8_t kGusDramDmaControl = 0x41;
constexpr uint8_t kGusDramAddressLow = 0x43;
constexpr uint8_t kGusDramAddressHigh = 0x44;
constexpr uint8_t kGusTimerControl = 0x45;
constexpr uint8_t kGusSamplingControl = 0x49;
constexpr uint8_t kGusReset = 0x4C;

// The ports one operation talks through: either computed from gusBasePort when the operation
// starts, or taken from the port variables.
struct GusPorts {
  uint16_t voiceSelect;
  uint16_t registerSelect;
  uint16_t dataLow;
  uint16_t dataHigh;
};

inline GusPorts GusPortsFromBase() {
  return {static_cast<uint16_t>(gusBasePort + kGusVoiceSelectOffset),
          static_cast<uint16_t>(gusBasePort + kGusRegisterSelectOffset),
          static_cast<uint16_t>(gusBasePort + kGusDataLowOffset),
          static_cast<uint16_t>(gusBasePort + kGusDataHighOffset)};
}

inline GusPorts GusPortsFromVariables() {
  return {gusVoiceSelectPort, gusRegisterSelectPort, gusDataLowPort, gusDataHighPort};
}

inline void GusSelectVoice(const GusPorts& ports, uint8_t voice) {
  platform::OutPort8(ports.voiceSelect, voice);
}

inline void GusWrite8(const GusPorts& ports, uint8_t reg, uint8_t value) {
  platform::OutPort8(ports.registerSelect, reg);
  platform::OutPort8(ports.dataHigh, value);
}

inline void GusWrite16(const GusPorts& ports, uint8_t reg, uint16_t value) {
  platform::OutPort8(ports.registerSelect, reg);
  platform::OutPort16(ports.dataLow, value);
}

inline uint8_t GusRead8(const GusPorts& ports, uint8_t reg) {
  platform::OutPort8(ports.registerSelect, reg);
  return platform::InPort8(ports.dataHigh);
}

// A voice address register pair takes the 20-bit byte address as high then low part.
inline uint16_t GusAddressHigh(uint32_t address) {
  return static_cast<uint16_t>((address >> 7) & 0x1FFF);
}
inline uint16_t GusAddressLow(uint32_t address) {
  return static_cast<uint16_t>((address & 0x7F) << 9);
}

inline void GusWriteAddress(const GusPorts& ports, uint8_t highReg, uint8_t lowReg,
                            uint32_t address) {
  GusWrite16(ports, highReg, GusAddressHigh(address));
  GusWrite16(ports, lowReg, GusAddressLow(address));
}

}  // namespace veska
