// Periods and frequencies: note bytes to periods in the S3M and MOD forms, period bounds, and
// the card frequency of a period.
#include "player/periods.h"

#include "player/player_state.h"

namespace veska {

namespace {

constexpr uint32_t kFrequencyDividend = 586580935;
constexpr uint32_t kMaxFrequency = 65535;
// s3mPeriodTable holds octave-0 periods in sixteenths.
constexpr uint32_t kOctaveZeroScale = 16;

uint32_t OctaveZeroPeriod(unsigned semitone) {
  return static_cast<uint32_t>(s3mPeriodTable[semitone & 0x0F]) * kOctaveZeroScale;
}
unsigned Octave(uint8_t note) {
  return note >> 4;
}
unsigned Semitone(uint8_t note) {
  return note & 0x0F;
}

}  // namespace

uint32_t S3mPeriod(unsigned semitone, unsigned octave, uint32_t c4Speed) {
  const uint32_t shifted = OctaveZeroPeriod(semitone) >> octave;
  if (c4Speed == kStandardC4Speed) return shifted;
  return shifted * kStandardC4Speed / c4Speed;
}

uint32_t NotePeriodS3m(uint8_t note, uint32_t c4Speed) {
  return S3mPeriod(Semitone(note), Octave(note), c4Speed);
}

uint32_t NotePeriodMod(uint8_t note, uint32_t c4Speed) {
  const uint32_t x = OctaveZeroPeriod(Semitone(note));
  if (c4Speed == kStandardC4Speed) return x >> Octave(note);
  return ((x * kStandardC4Speed) >> Octave(note)) / c4Speed;
}

uint16_t NoteStartPeriod(uint8_t note, uint32_t c4Speed) {
  const uint32_t p =
      moduleFormat == kFormatS3m ? NotePeriodS3m(note, c4Speed) : NotePeriodMod(note, c4Speed);
  if (p > kMaxPeriod) return kMaxPeriod;
  if (p < kMinPeriod) return kMinPeriod;
  return static_cast<uint16_t>(p);
}

uint16_t ClampPeriod(int32_t period) {
  if (period < kMinPeriod) return kMinPeriod;
  if (period > kMaxPeriod) return kMaxPeriod;
  return static_cast<uint16_t>(period);
}

uint16_t PeriodSlidDown(uint16_t period, int32_t step) {
  const int32_t p = period + step;
  return p > kMaxPeriod ? kMaxPeriod : static_cast<uint16_t>(p);
}

uint16_t PeriodSlidUp(uint16_t period, int32_t step) {
  const int32_t p = period - step;
  return p < kMinPeriod ? kMinPeriod : static_cast<uint16_t>(p);
}

uint16_t PeriodToGusFrequency(uint32_t period) {
  // Wide product, so no period can wrap the divisor; a zero divisor or a quotient beyond 16
  // bits gives the highest frequency value rather than a wrong pitch.
  const uint64_t divisor = static_cast<uint64_t>(period) * (gusRateFactor / 4u);
  if (divisor == 0) return kMaxFrequency;
  const uint64_t quotient = kFrequencyDividend / divisor;
  return static_cast<uint16_t>(quotient > kMaxFrequency ? kMaxFrequency : quotient);
}

}  // namespace veska
