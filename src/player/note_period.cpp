/*
 * Turns a note byte into a period: the low nibble picks the semitone, the high nibble the octave
 * shift. NoteStartPeriod chooses the form by moduleFormat and clamps the result.
 */
#include "player/note_period.h"

#include "player/player_state.h"

namespace veska {

namespace {
uint32_t OctaveZeroPeriod(uint8_t note) {
  return static_cast<uint32_t>(s3mPeriodTable[note & 0x0F]) * 16;
}
unsigned Octave(uint8_t note) {
  return note >> 4;
}
}  // namespace

uint32_t NotePeriodS3m(uint8_t note, uint32_t c4Speed) {
  const uint32_t shifted = OctaveZeroPeriod(note) >> Octave(note);
  if (c4Speed == kStandardC4Speed) return shifted;
  return shifted * kStandardC4Speed / c4Speed;
}

uint32_t NotePeriodMod(uint8_t note, uint32_t c4Speed) {
  const uint32_t x = OctaveZeroPeriod(note);
  if (c4Speed == kStandardC4Speed) return x >> Octave(note);
  // Scaling first keeps bits the shift would drop: x = 48, octave 5 and speed 4000 give 3 here,
  // but 2 in the S3M form.
  return ((x * kStandardC4Speed) >> Octave(note)) / c4Speed;
}

uint16_t NoteStartPeriod(uint8_t note, uint32_t c4Speed) {
  const uint32_t p =
      moduleFormat == kFormatS3m ? NotePeriodS3m(note, c4Speed) : NotePeriodMod(note, c4Speed);
  if (p > kMaxPeriod) return kMaxPeriod;
  if (p < kMinPeriod) return kMinPeriod;
  return static_cast<uint16_t>(p);
}

}  // namespace veska
