// Finding the card (the probe at one base port and the search over the candidate bases),
// bringing the chip up at start-up, setting how many voices it mixes, and silencing it at exit.
#include "gus/card_setup.h"

#include "gus/card_memory.h"
#include "gus/register_access.h"
#include "gus/voices.h"

namespace veska {

// Until GusDetect finds the card the port variables hold the bare offsets.
uint16_t gusBasePort = kGusNoCardBase;
uint16_t gusVoiceSelectPort = kGusVoiceSelectOffset;
uint16_t gusRegisterSelectPort = kGusRegisterSelectOffset;
uint16_t gusDataLowPort = kGusDataLowOffset;
uint16_t gusDataHighPort = kGusDataHighOffset;
uint16_t gusDramPort = kGusDramOffset;

namespace {

constexpr uint16_t kCandidateBases[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};
// The probe writes two bytes 256 apart and reads the first back: memory that is there keeps it.
constexpr uint32_t kProbeAddress = 0;
constexpr uint32_t kProbeOtherAddress = 0x100;
constexpr uint8_t kProbeValue = 0xAA;
constexpr uint8_t kProbeOtherValue = 0x55;
// Reads of the delay port that give the chip time to settle, and the delays a reset waits.
constexpr int kDelayReads = 7;
constexpr int kResetDelays = 10;

}  // namespace

void GusDelay() {
  const uint16_t port = static_cast<uint16_t>(gusBasePort + kGusDelayPortOffset);
  for (int i = 0; i < kDelayReads; ++i) {
    platform::InPort8(port);
  }
}

bool GusProbe(uint16_t port) {
  // Peek and poke address whatever gusBasePort names, so point it at the candidate meanwhile.
  const uint16_t savedBase = gusBasePort;
  gusBasePort = port;
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusReset, kGusResetHold);
  GusDelay();
  GusDelay();
  GusWrite8(ports, kGusReset, kGusResetRun);
  GusPoke(kProbeAddress, kProbeValue);
  GusPoke(kProbeOtherAddress, kProbeOtherValue);
  const uint8_t answer = GusPeek(kProbeAddress);
  gusBasePort = savedBase;
  return answer == kProbeValue;
}

void GusDetect() {
  if (gusBasePort == kGusNoCardBase) {
    for (uint16_t candidate : kCandidateBases) {
      if (GusProbe(candidate)) {
        gusBasePort = candidate;
        break;
      }
    }
  }
  if (gusBasePort != kGusNoCardBase) {
    gusVoiceSelectPort = static_cast<uint16_t>(gusBasePort + kGusVoiceSelectOffset);
    gusRegisterSelectPort = static_cast<uint16_t>(gusBasePort + kGusRegisterSelectOffset);
    gusDataLowPort = static_cast<uint16_t>(gusBasePort + kGusDataLowOffset);
    gusDataHighPort = static_cast<uint16_t>(gusBasePort + kGusDataHighOffset);
    gusDramPort = static_cast<uint16_t>(gusBasePort + kGusDramOffset);
  }
}

void GusReset() {
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusReset, kGusResetHold);
  for (int i = 0; i < kResetDelays; ++i) {
    GusDelay();
  }
  GusWrite8(ports, kGusReset, kGusResetRun);
  for (int i = 0; i < kResetDelays; ++i) {
    GusDelay();
  }
  GusWrite8(ports, kGusDramDmaControl, 0);
  GusWrite8(ports, kGusDramDmaControl, 0);
  GusWrite8(ports, kGusTimerControl, 0);
  GusWrite8(ports, kGusSamplingControl, 0);
  GusWrite8(ports, kGusActiveVoices,
            static_cast<uint8_t>(kGusActiveVoicesFixedBits | kGusFirstLastVoice));
  GusSetActiveVoices(kGusFirstLastVoice);
  platform::InPort8(static_cast<uint16_t>(gusBasePort + kGusIrqStatusOffset));
  GusWrite8(ports, kGusReset, kGusResetRun | kGusResetDacEnable | kGusResetIrqEnable);
  GusDelay();
  const uint16_t registerControl = static_cast<uint16_t>(gusBasePort + kGusRegisterControlOffset);
  const uint16_t mixControl = static_cast<uint16_t>(gusBasePort + kGusMixControlOffset);
  // Line out stays off while the latches are set up; the 0 then goes to the IRQ clear.
  platform::OutPort8(registerControl, kGusRegisterControlClearIrqs);
  platform::OutPort8(mixControl,
                     kGusMixLineInDisable | kGusMixLineOutDisable | kGusMixLatchesEnable);
  platform::OutPort8(static_cast<uint16_t>(gusBasePort + kGusIrqDmaControlOffset), 0);
  platform::OutPort8(registerControl, kGusRegisterControlLatches);
  platform::OutPort8(mixControl, kGusMixLineInDisable | kGusMixLatchesEnable);
}

void GusSetActiveVoices(int16_t lastVoice) {
  // Each voice up to the last is parked stopped and silent at address 0.
  const GusPorts ports = GusPortsFromBase();
  GusWrite8(ports, kGusActiveVoices, static_cast<uint8_t>(lastVoice | kGusActiveVoicesFixedBits));
  for (int voice = 0; voice <= lastVoice; ++voice) {
    GusSelectVoice(ports, static_cast<uint8_t>(voice));
    GusWrite8(ports, kGusVoiceControl, kGusVoiceStop);
    GusWrite8(ports, kGusRampControl, kGusRampStop);
    GusWrite16(ports, kGusCurrentHigh, 0);
    GusWrite16(ports, kGusCurrentLow, 0);
    GusWrite16(ports, kGusCurrentVolume, 0);
  }
}

void GusShutdown() {
  GusSetActiveVoices(kGusFirstLastVoice);
  for (uint8_t voice = 0; voice <= kGusFirstLastVoice; ++voice) {
    GusStopVoice(voice);
  }
}

}  // namespace veska
