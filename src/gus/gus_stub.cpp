// Placeholder until the driver lands; its owner deletes this file.
#include "gus/gus.h"

namespace veska {

// Satisfies the driver's callers without touching a port: the operations have empty bodies, and
// the variables keep the bare offsets and the 0x200 base that means no card. Linking it beside
// another definition of the same names gives duplicate symbols.
uint16_t gusBasePort = 0x200;
uint16_t gusVoiceSelectPort = 0x102;
uint16_t gusRegisterSelectPort = 0x103;
uint16_t gusDataLowPort = 0x104;
uint16_t gusDataHighPort = 0x105;
uint16_t gusDramPort = 0x107;

void GusDelay() {}
bool GusProbe(uint16_t) {
  return false;
}
// Leaves gusBasePort at 0x200, so a caller testing it finds no card.
void GusDetect() {}
void GusReset() {}
void GusSetActiveVoices(int16_t) {}
void GusShutdown() {}
void GusStartVoice(uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t) {}
void GusSetVoiceLoop(uint8_t, uint8_t, uint32_t, uint32_t, uint32_t) {}
void GusSetVoicePosition(uint8_t, uint32_t) {}
void GusSetVoiceFrequency(uint8_t, uint16_t) {}
void GusSetVoiceVolume(uint8_t, uint16_t) {}
void GusSetVoicePan(uint8_t, uint8_t) {}
void GusSetVoiceMode(uint8_t, uint8_t) {}
void GusStopVoice(uint8_t) {}
void GusRampVolume(uint8_t, int16_t, int16_t, uint8_t) {}
void GusRefreshVolumes() {}
void GusPoke(uint32_t, uint8_t) {}
// Gives 0 whatever was poked before.
uint8_t GusPeek(uint32_t) {
  return 0;
}
void GusUpload(const uint8_t*, uint32_t, uint16_t, uint8_t) {}

}  // namespace veska
