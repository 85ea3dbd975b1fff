// The values the player's files share: table sizes, note and cell markers, period bounds, the
// internal effect numbers and the extended sub-commands, volume limits, ramp rates and the card
// memory layout the player and the loaders agree on.
#pragma once
#include <cstdint>

namespace veska {

constexpr int kMaxChannels = 32;       // channel records, and voices the card can mix
constexpr int kInstrumentSlots = 100;  // record 0 (empty) and instruments 1..99
constexpr int kOrderListSize = 256;
constexpr int kRowsPerPattern = 64;
constexpr int kCellBytes = 5;  // note, instrument, volume, effect, parameter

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

// Internal effect numbers: 0..15 are the MOD effects, the rest S3M commands of their own
// (the S3M letter each comes from in brackets).
enum Effect : uint8_t {
  kEffectArpeggio = 0,  // (J)
  kEffectPortaUp = 1,
  kEffectPortaDown = 2,
  kEffectTonePorta = 3,          // (G)
  kEffectVibrato = 4,            // (H)
  kEffectTonePortaVolSlide = 5,  // (L)
  kEffectVibratoVolSlide = 6,    // (K)
  kEffectTremolo = 7,            // MOD only: the S3M R is not played
  kEffectSetPan = 8,             // (X)
  kEffectSampleOffset = 9,       // (O)
  kEffectVolumeSlide = 10,
  kEffectPositionJump = 11,  // (B)
  kEffectSetVolume = 12,
  kEffectPatternBreak = 13,        // (C)
  kEffectExtended = 14,            // (S, some of its sub-commands)
  kEffectSpeedTempo = 15,          // (T)
  kEffectSetSpeed = 16,            // (A)
  kEffectPortaDownFine = 17,       // (E, with its fine and extra-fine forms)
  kEffectPortaUpFine = 18,         // (F, likewise)
  kEffectPortaDownExtraFine = 19,  // what E's extra-fine slide leaves: nothing per tick
  kEffectPortaUpExtraFine = 20,    // and F's
  kEffectVolumeSlideFine = 21,     // (D, with its fine forms)
  kEffectRetrigger = 22,           // (Q)
  kEffectGlobalVolume = 23,        // (V)
  kEffectNone = 255,
};
constexpr int kEffectCount = kEffectGlobalVolume + 1;  // the numbers 0..23 above

// Sub-commands of the extended command (effect 14), in the high nibble of its parameter.
// MOD's Ex commands; the S3M S commands the loader maps onto them in brackets.
enum ExtendedCommand : uint8_t {
  kExtFinePortaUp = 1,
  kExtFinePortaDown = 2,
  kExtVibratoWaveform = 4,
  kExtSetFinetune = 5,  // (S2x)
  kExtPatternLoop = 6,  // (SBx)
  kExtSetPan = 8,       // (S8x)
  kExtRetrigger = 9,    // (the S3M retrigger Q is an effect of its own)
  kExtFineVolumeUp = 10,
  kExtFineVolumeDown = 11,
  kExtNoteCut = 12,       // (SCx)
  kExtNoteDelay = 13,     // (SDx)
  kExtPatternDelay = 14,  // (SEx)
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

// The usual speed (ticks a row) and tempo: a MOD starts with them, and a file without a tempo
// plays at it.
constexpr int16_t kDefaultSpeed = 6;
constexpr int16_t kDefaultTempo = 125;
// The speed-or-tempo command sets the speed up to this parameter, the tempo above it.
constexpr uint8_t kHighestSpeed = 32;

// A tick at tempo t lasts kTickIntervalDividend / t quarter-interrupts (2.5 / t seconds at
// about 1000 interrupts a second).
constexpr uint16_t kTickIntervalDividend = 10000;

// The sample offset effect's parameter counts 256-byte steps.
constexpr uint32_t kSampleOffsetUnit = 256;

// Both effect passes leave a running effect waiting until tick 1 of the row.
constexpr uint8_t kFromSecondTick = 2;

}  // namespace veska
