// Voice programming from the main flow or the timer interrupt: each sequence runs with
// interrupts off so that no other select-then-write sequence splits it.
#include "gus/register_access.h"
#include "platform/interrupts.h"

namespace veska {

// Programs one voice at a time: select it, then write its registers through the shared select and
// data ports. Starting or relooping a voice stops it first, loads its addresses and writes the
// mode last, so it never runs on half-written addresses. Each function ends by enabling
// interrupts, whatever their state on entry.
void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                   uint32_t loopEnd, uint16_t frequency, uint16_t volume) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  // A ramp still running would move the volume written below.
  GusWrite8(ports, kGusRampControl, 2);
  GusWrite16(ports, kGusCurrentVolume, 0);
  GusWrite8(ports, kGusVoiceControl, 2);
  GusWrite16(ports, kGusCurrentVolume, volume);
  GusWrite16(ports, kGusFrequency, frequency);
  // The address is split in two: 0x12345 goes out as high 0x246 and low 0x8A00.
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, current);
  GusWriteAddress(ports, kGusLoopStartHigh, kGusLoopStartLow, loopStart);
  GusWriteAddress(ports, kGusLoopEndHigh, kGusLoopEndLow, loopEnd);
  GusWrite8(ports, kGusVoiceControl, mode & 0xFE);  // bit 0 clear: the voice runs
  platform::EnableInterrupts();
}

// Moves a voice to new sample bounds while leaving its frequency, volume and ramp as they were.
void GusSetVoiceLoop(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                     uint32_t loopEnd) {
  const GusPorts ports = GusPortsFromVariables();
  platform::DisableInterrupts();
  GusSelectVoice(ports, voice);
  GusWrite8(ports, kGusVoiceControl, 2);
  GusWriteAddress(ports, kGusCurrentHigh, kGusCurrentLow, current);
  GusWriteAddress(ports, kGusLoopStartHigh, kGusLoopStartLow, loopStart);
  GusWriteAddress(ports, kGusLoopEndHigh, kGusLoopEndLow, loopEnd);
  GusWrite8(ports, kGusVoiceControl, mode & 0xFE);
  platform::EnableInterrupts();
}

// Voice control is not written, so a running voice carries on from the new address and a stopped
// one stays stopped.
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
  // The ramp is stopped first, or it could carry the volume away from the value set here.
  GusWrite8(ports, kGusRampControl, 2);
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

// The mode goes out unmasked, unlike in GusStartVoice, so bit 0 reaches the chip as passed.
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
  GusWrite8(ports, kGusRampControl, 2);
  GusWrite16(ports, kGusCurrentVolume, 0);
  GusWrite8(ports, kGusRampControl, 2);
  // The current control is read back so that its other bits survive: 0x28 becomes 0x0B, losing the
  // interrupt bit but keeping the loop bit.
  const uint8_t control = GusRead8(ports, kGusReadVoiceControl);
  // Drop the wave-table interrupt, set stopped and stop.
  GusWrite8(ports, kGusVoiceControl, static_cast<uint8_t>((control & 0xDF) | 3));
  platform::EnableInterrupts();
}

}  // namespace veska
