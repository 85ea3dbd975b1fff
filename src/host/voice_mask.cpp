#include "host/voice_mask.h"

#include <cstdint>
#include <mutex>

#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"

namespace host {

void ApplyVoiceMask(machine::Machine& machine, const std::vector<int>& solo,
                    const std::vector<int>& mute) {
  machine::Gf1* card = machine.gf1();
  if (card == nullptr) return;
  uint32_t soloMask = 0;
  uint32_t muteMask = 0;
  for (int ch : solo) soloMask |= 1u << ch;
  for (int ch : mute) muteMask |= 1u << ch;
  std::lock_guard lock(machine.ports().DeviceLock());
  card->SetSoloMask(soloMask);
  card->SetMuteMask(muteMask);
}

}  // namespace host
