// GF1 register access inside the driver: select a register, then move its data.
#pragma once
#include <cstdint>

#include "gus/card_setup.h"
#include "gus/gus_registers.h"
#include "platform/port_io.h"

namespace veska {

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
