// Finding the card, bringing it up and silencing it, and the ports the driver talks through.
#pragma once
#include <cstdint>

namespace veska {

// Port variables: bare offsets until GusDetect adds the base.
extern uint16_t gusBasePort;  // kGusNoCardBase = not found
extern uint16_t gusVoiceSelectPort;
extern uint16_t gusRegisterSelectPort;
extern uint16_t gusDataLowPort;
extern uint16_t gusDataHighPort;
extern uint16_t gusDramPort;

void GusDelay();
bool GusProbe(uint16_t port);
void GusDetect();
void GusReset();
void GusSetActiveVoices(int16_t lastVoice);
void GusShutdown();

}  // namespace veska
