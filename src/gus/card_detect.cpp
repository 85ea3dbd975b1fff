// Finding the card: the probe at one base port and the search over the candidate bases.
#include "gus/register_access.h"

namespace veska {

namespace {

constexpr uint16_t kNoCardBase = 0x200;
constexpr uint16_t kCandidateBases[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};

}  // namespace

void GusDelay() {
  const uint16_t port = static_cast<uint16_t>(gusBasePort + kGusDelayPortOffset);
  for (int i = 0; i < 7; ++i) {
    platform::InPort8(port);
  }
}

bool GusProbe(uint16_t port) {
  // Peek and poke address whatever gusBasePort names, so point it at the candidate meanwhile.
  const uint16_t savedBase = gusBasePort;
  gusBasePort = port;
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusReset, 0);
  GusDelay();
  GusDelay();
  GusWrite8(ports, kGusReset, 1);
  GusPoke(0, 0xAA);
  GusPoke(0x100, 0x55);
  const uint8_t answer = GusPeek(0);
  gusBasePort = savedBase;
  return answer == 0xAA;
}

void GusDetect() {
  if (gusBasePort == kNoCardBase) {
    for (uint16_t candidate : kCandidateBases) {
      if (GusProbe(candidate)) {
        gusBasePort = candidate;
        break;
      }
    }
  }
  if (gusBasePort != kNoCardBase) {
    gusVoiceSelectPort = static_cast<uint16_t>(gusBasePort + kGusVoiceSelectOffset);
    gusRegisterSelectPort = static_cast<uint16_t>(gusBasePort + kGusRegisterSelectOffset);
    gusDataLowPort = static_cast<uint16_t>(gusBasePort + kGusDataLowOffset);
    gusDataHighPort = static_cast<uint16_t>(gusBasePort + kGusDataHighOffset);
    gusDramPort = static_cast<uint16_t>(gusBasePort + kGusDramOffset);
  }
}

}  // namespace veska
