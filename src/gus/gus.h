// The Gravis UltraSound driver: detection, reset, shutdown, voice programming and card memory.
// Everything reaches the card through platform port I/O.
#pragma once
#include <cstdint>

namespace veska {

// Port variables: bare offsets until GusDetect adds the base.
extern uint16_t gusBasePort;  // 0x200 = not found
extern uint16_t gusVoiceSelectPort;
extern uint16_t gusRegisterSelectPort;
extern uint16_t gusDataLowPort;
extern uint16_t gusDataHighPort;
extern uint16_t gusDramPort;

// Detection, reset and shutdown.
void GusDelay();
bool GusProbe(uint16_t port);
void GusDetect();
void GusReset();
void GusSetActiveVoices(int16_t lastVoice);
void GusShutdown();

// Voice programming.
void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                   uint32_t loopEnd, uint16_t frequency, uint16_t volume);
void GusSetVoiceLoop(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                     uint32_t loopEnd);
void GusSetVoicePosition(uint8_t voice, uint32_t address);
void GusSetVoiceFrequency(uint8_t voice, uint16_t frequency);
void GusSetVoiceVolume(uint8_t voice, uint16_t volume);
void GusSetVoicePan(uint8_t voice, uint8_t pan);
void GusSetVoiceMode(uint8_t voice, uint8_t mode);
void GusStopVoice(uint8_t voice);
void GusRampVolume(uint8_t voice, int16_t from, int16_t to, uint8_t rate);
void GusRefreshVolumes();

// Card memory.
void GusPoke(uint32_t address, uint8_t value);
uint8_t GusPeek(uint32_t address);
void GusUpload(const uint8_t* source, uint32_t address, uint16_t count, uint8_t subtrahend);

}  // namespace veska
