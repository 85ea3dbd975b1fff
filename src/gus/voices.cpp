// Voice programming from the main flow or the timer interrupt: each sequence runs with
// interrupts off so that no other select-then-write sequence splits it. The volume ramps and
// the refresh after them run only inside the timer interrupt, where no other driver sequence
// can interleave, so they leave interrupts as they are.
#include "gus/voices.h"

#include <utility>

#include "gus/register_access.h"
#include "platform/interrupts.h"

namespace veska {

namespace {

// Selects the voice and makes its writes with interrupts off, so that no other
// select-then-write sequence splits them.
template <typename Writes>
void OnVoice(const GusPorts& ports, uint8_t voice, Writes writes) {
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  writes();
  platform::EnableInterrupts();
}

// The selected voice's position and loop, then its mode: written with the stopped bit clear,
// the voice runs.
void WritePlace(const GusPorts& ports, uint8_t mode, uint32_t current, uint32_t loopStart,
                uint32_t loopEnd) {
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, current);
  GusWriteAddress(ports, kGusLoopStartHigh, kGusLoopStartLow, loopStart);
  GusWriteAddress(ports, kGusLoopEndHigh, kGusLoopEndLow, loopEnd);
  GusWrite8(ports, kGusVoiceControl, static_cast<uint8_t>(mode & ~kGusVoiceStopped));
}

}  // namespace

void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                   uint32_t loopEnd, uint16_t frequency, uint16_t volume) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] {
    GusWrite8(ports, kGusRampControl, kGusRampStop);
    GusWrite16(ports, kGusCurrentVolume, 0);
    GusWrite8(ports, kGusVoiceControl, kGusVoiceStop);
    GusWrite16(ports, kGusCurrentVolume, volume);
    GusWrite16(ports, kGusFrequency, frequency);
    WritePlace(ports, mode, current, loopStart, loopEnd);
  });
}

void GusSetVoiceLoop(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                     uint32_t loopEnd) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] {
    GusWrite8(ports, kGusVoiceControl, kGusVoiceStop);
    WritePlace(ports, mode, current, loopStart, loopEnd);
  });
}

void GusSetVoicePosition(uint8_t voice, uint32_t address) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] { GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, address); });
}

void GusSetVoiceFrequency(uint8_t voice, uint16_t frequency) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] { GusWrite16(ports, kGusFrequency, frequency); });
}

void GusSetVoiceVolume(uint8_t voice, uint16_t volume) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] {
    GusWrite8(ports, kGusRampControl, kGusRampStop);
    GusWrite16(ports, kGusCurrentVolume, volume);
  });
}

void GusSetVoicePan(uint8_t voice, uint8_t pan) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] { GusWrite8(ports, kGusPan, pan); });
}

void GusSetVoiceMode(uint8_t voice, uint8_t mode) {
  const GusPorts ports = GusPortsFromBase();
  OnVoice(ports, voice, [&] { GusWrite8(ports, kGusVoiceControl, mode); });
}

void GusStopVoice(uint8_t voice) {
  const GusPorts ports = GusPortsFromVariables();
  OnVoice(ports, voice, [&] {
    GusWrite8(ports, kGusRampControl, kGusRampStop);
    GusWrite16(ports, kGusCurrentVolume, 0);
    GusWrite8(ports, kGusRampControl, kGusRampStop);
    const uint8_t control = GusRead8(ports, kGusReadVoiceControl);
    // Drop the wave-table interrupt, set stopped and stop.
    GusWrite8(
        ports, kGusVoiceControl,
        static_cast<uint8_t>((control & ~kGusVoiceIrqEnable) | kGusVoiceStopped | kGusVoiceStop));
  });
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
