// The card's base port and the ports derived from it. Until GusDetect finds the card they hold
// the bare offsets (base 0x200 means "not found").
#include "gus/gus.h"

namespace veska {

uint16_t gusBasePort = 0x200;
uint16_t gusVoiceSelectPort = 0x102;
uint16_t gusRegisterSelectPort = 0x103;
uint16_t gusDataLowPort = 0x104;
uint16_t gusDataHighPort = 0x105;
uint16_t gusDramPort = 0x107;

}  // namespace veska
