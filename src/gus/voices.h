// Voice programming and volume ramps: the operations the player starts, moves and silences
// voices with.
#pragma once
#include <cstdint>

namespace veska {

// mode is a voice control value (kGusModeOnce, kGusModeLoop, kGusModeStopped).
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

// Ramps the voice from volume from to volume to (high bytes of the card volume) at rate.
void GusRampVolume(uint8_t voice, int16_t from, int16_t to, uint8_t rate);
// For voices 0..voiceCount-1 (at most the card's 32) whose ramp has run to its end: stops the ramp
// and sets the card volume heldVolume gives for the voice.
void GusRefreshVolumes(int voiceCount, uint16_t (*heldVolume)(uint8_t voice));

}  // namespace veska
