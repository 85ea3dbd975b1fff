// Voice programming from the main flow or the timer interrupt: each sequence runs with
// interrupts off so that no other select-then-write sequence splits it. The volume ramps and
// the refresh after them run only inside the timer interrupt, where no other driver sequence
// can interleave, so they leave interrupts as they are.
#include "gus/voices.h"

#include <utility>

#include "gus/register_access.h"
#include "platform/interrupts.h"

namespace veska {

void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                   uint32_t loopEnd, uint16_t frequency, uint16_t volume) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusRampControl, kGusRampStop);
  GusWrite16(ports, kGusCurrentVolume, 0);
  GusWrite8(ports, kGusVoiceControl, kGusVoiceStop);
  GusWrite16(ports, kGusCurrentVolume, volume);
  GusWrite16(ports, kGusFrequency, frequency);
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, current);
  GusWriteAddress(ports, kGusLoopStartHigh, kGusLoopStartLow, loopStart);
  GusWriteAddress(ports, kGusLoopEndHigh, kGusLoopEndLow, loopEnd);
  // The stopped bit clear: the voice runs.
  GusWrite8(ports, kGusVoiceControl, static_cast<uint8_t>(mode & ~kGusVoiceStopped));
  platform::EnableInterrupts();
}

void GusSetVoiceLoop(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                     uint32_t loopEnd) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusVoiceControl, kGusVoiceStop);
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, current);
  GusWriteAddress(ports, kGusLoopStartHigh, kGusLoopStartLow, loopStart);
  GusWriteAddress(ports, kGusLoopEndHigh, kGusLoopEndLow, loopEnd);
  GusWrite8(ports, kGusVoiceControl, static_cast<uint8_t>(mode & ~kGusVoiceStopped));
  platform::EnableInterrupts();
}

void GusSetVoicePosition(uint8_t voice, uint32_t address) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, address);
  platform::EnableInterrupts();
}

void GusSetVoiceFrequency(uint8_t voice, uint16_t frequency) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite16(ports, kGusFrequency, frequency);
  platform::EnableInterrupts();
}

void GusSetVoiceVolume(uint8_t voice, uint16_t volume) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusRampControl, kGusRampStop);
  GusWrite16(ports, kGusCurrentVolume, volume);
  platform::EnableInterrupts();
}

void GusSetVoicePan(uint8_t voice, uint8_t pan) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusPan, pan);
  platform::EnableInterrupts();
}

void GusSetVoiceMode(uint8_t voice, uint8_t mode) {
  const GusPorts ports = GusPortsFromBase();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusVoiceControl, mode);
  platform::EnableInterrupts();
}

void GusStopVoice(uint8_t voice) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusRampControl, kGusRampStop);
  GusWrite16(ports, kGusCurrentVolume, 0);
  GusWrite8(ports, kGusRampControl, kGusRampStop);
  const uint8_t control = GusRead8(ports, kGusReadVoiceControl);
  // Drop the wave-table interrupt, set stopped and stop.
  GusWrite8(
      ports, kGusVoiceControl,
      static_cast<uint8_t>((control & ~kGusVoiceIrqEnable) | kGusVoiceStopped | kGusVoiceStop));
  platform::EnableInterrupts();
}

void GusRampVolume(uint8_t voice, int16_t from, int16_t to, uint8_t rate) {
  const GusPorts ports = GusPortsFromVariables();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusRampControl, kGusRampStop);
  GusWrite16(ports, kGusCurrentVolume, static_cast<uint16_t>(static_cast<uint16_t>(from) << 8));
  GusWrite8(ports, kGusRampRate, rate);
  uint8_t direction = kGusRampUp;
  if (to <= from) {
    direction = kGusRampDown;
    std::swap(from, to);
  }
  GusWrite8(ports, kGusRampEnd, static_cast<uint8_t>(to));
  GusWrite8(ports, kGusRampStart, static_cast<uint8_t>(from));
  GusWrite8(ports, kGusRampControl, direction);
}

void GusRefreshVolumes(int voiceCount, uint16_t (*heldVolume)(uint8_t voice)) {
  const GusPorts ports = GusPortsFromVariables();
  // The card has 32 voices: a larger count stops there.
  for (int voice = 0; voice < voiceCount && voice < kGusVoices; ++voice) {
    GusSelectVoice(ports, static_cast<uint8_t>(voice));
    const uint8_t rampControl = GusRead8(ports, kGusReadRampControl);
    // Stopped at its end, and no stop written since.
    if ((rampControl & (kGusRampStopped | kGusRampStop)) == kGusRampStopped) {
      GusWrite8(ports, kGusRampControl, kGusRampStop);
      GusWrite16(ports, kGusCurrentVolume, heldVolume(static_cast<uint8_t>(voice)));
    }
  }
}

}  // namespace veska
