// Periods and frequencies: the period of a note byte at a C-4 speed (in S3M units), the bounds
// a sliding period keeps, and the card frequency of a period.
#pragma once
#include <cstdint>

namespace veska {

// Octave-0 period of the semitone, shifted down by the octave and scaled by 8363 / c4Speed:
// the S3M form, which shifts before it scales. c4Speed must not be 0. No clamp; octaves past
// the note byte's 15 give 0.
uint32_t S3mPeriod(unsigned semitone, unsigned octave, uint32_t c4Speed);

// The period of a note byte in the S3M form, and in the MOD form, which scales before it
// shifts; the two can differ by one. c4Speed must not be 0. No clamp.
uint32_t NotePeriodS3m(uint8_t note, uint32_t c4Speed);
uint32_t NotePeriodMod(uint8_t note, uint32_t c4Speed);

// The period a note start programs: the module format's form, clamped to 5..32000.
uint16_t NoteStartPeriod(uint8_t note, uint32_t c4Speed);

// A signed period result kept within the card's usable range.
uint16_t ClampPeriod(int32_t period);

// A period slid down in pitch (raised) by step, at most the highest period; and one slid up
// (lowered), computed with sign, at least the lowest.
uint16_t PeriodSlidDown(uint16_t period, int32_t step);
uint16_t PeriodSlidUp(uint16_t period, int32_t step);

// The card's frequency control value for a period at the current gusRateFactor:
// 586580935 div (period x (gusRateFactor div 4)). A quotient above 65535 (tiny periods, or
// period 0) gives 65535.
uint16_t PeriodToGusFrequency(uint32_t period);

}  // namespace veska
