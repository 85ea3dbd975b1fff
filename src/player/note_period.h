// The period of a note byte at a C-4 speed, in S3M units.
#pragma once
#include <cstdint>

namespace veska {

constexpr uint32_t kStandardC4Speed = 8363;

// Octave-0 period of the note's semitone, shifted down by its octave and scaled by
// 8363 / c4Speed. The S3M form shifts before it scales and the MOD form after, so the two can
// differ by one. c4Speed must not be 0. No clamp.
uint32_t NotePeriodS3m(uint8_t note, uint32_t c4Speed);
uint32_t NotePeriodMod(uint8_t note, uint32_t c4Speed);

// The period a note start programs: the module format's form, clamped to 5..32000.
uint16_t NoteStartPeriod(uint8_t note, uint32_t c4Speed);

}  // namespace veska
