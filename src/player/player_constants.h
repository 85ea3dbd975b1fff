// The values the player's files share: table sizes, note and cell markers, period bounds, the
// internal effect numbers and the extended sub-commands, volume limits, ramp rates and the card
// memory layout the player and the loaders agree on.
#pragma once
#include <cstdint>

namespace veska {

constexpr int kMaxChannels = 32;
constexpr int kInstrumentSlots = 100;
constexpr int kOrderListSize = 256;
constexpr int kRowsPerPattern = 64;
constexpr int kCellBytes = 5;

// Note bytes: octave * 16 + semitone.
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoVolume = 255;
constexpr uint8_t kNoEffect = 255;
constexpr uint8_t kOrderSkip = 254;
constexpr uint16_t kNoteC4 = 0x40;
constexpr uint16_t kPeriodC4 = 1712;
constexpr uint16_t kMinPeriod = 5;
constexpr uint16_t kMaxPeriod = 32000;
constexpr uint32_t kStandardC4Speed = 8363;

constexpr int16_t kFormatMod = 1;
constexpr int16_t kFormatS3m = 2;

// Internal effect numbers.
enum Effect : uint8_t {
  kEffectArpeggio = 0,
  kEffectPortaUp = 1,
  kEffectPortaDown = 2,
  kEffectTonePorta = 3,
  kEffectVibrato = 4,
  kEffectTonePortaVolSlide = 5,
  kEffectVibratoVolSlide = 6,
  kEffectTremolo = 7,
  kEffectSetPan = 8,
  kEffectSampleOffset = 9,
  kEffectVolumeSlide = 10,
  kEffectPositionJump = 11,
  kEffectSetVolume = 12,
  kEffectPatternBreak = 13,
  kEffectExtended = 14,
  kEffectSpeedTempo = 15,
  kEffectSetSpeed = 16,
  kEffectPortaDownFine = 17,
  kEffectPortaUpFine = 18,
  kEffectPortaDownExtraFine = 19,
  kEffectPortaUpExtraFine = 20,
  kEffectVolumeSlideFine = 21,
  kEffectRetrigger = 22,
  kEffectGlobalVolume = 23,
  kEffectNone = 255,
};

// Sub-commands of the extended command (effect 14), in the high nibble of its parameter.
enum ExtendedCommand : uint8_t {
  kExtFinePortaUp = 1,
  kExtFinePortaDown = 2,
  kExtVibratoWaveform = 4,
  kExtSetFinetune = 5,
  kExtPatternLoop = 6,
  kExtSetPan = 8,
  kExtRetrigger = 9,
  kExtFineVolumeUp = 10,
  kExtFineVolumeDown = 11,
  kExtNoteCut = 12,
  kExtNoteDelay = 13,
  kExtPatternDelay = 14,
};

// Channel and global volumes run 0..64.
constexpr uint8_t kMaxVolume = 64;
// Channel pan 0..15; 7 is the middle.
constexpr uint8_t kCentrePan = 7;

// The card volume a started voice begins at before its ramp, the ramp rate of every volume
// change a row makes, and the ramp end (high byte) a note cut fades to.
constexpr uint16_t kQuietCardVolume = 0x4E00;
constexpr uint8_t kVolumeRampRate = 31;
constexpr int16_t kNoteCutRampEnd = 0x40;

// Card memory 0..15 holds silence for parked voices (the player clears 0..31 at init); samples
// are uploaded from 16 on. A sample's first two bytes lead in: voices start past them.
constexpr uint32_t kSilenceBytes = 32;
constexpr uint32_t kFirstSampleAddress = 16;
constexpr uint32_t kSampleLeadIn = 2;

// A tick at tempo t lasts kTickIntervalDividend / t quarter-interrupts (2.5 / t seconds at
// about 1000 interrupts a second).
constexpr uint16_t kTickIntervalDividend = 10000;

// The sample offset effect's parameter counts 256-byte steps.
constexpr uint32_t kSampleOffsetUnit = 256;

// Both effect passes leave a running effect waiting until tick 1 of the row.
constexpr uint8_t kFromSecondTick = 2;

}  // namespace veska
