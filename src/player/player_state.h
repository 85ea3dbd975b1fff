// The data the whole music player shares: pattern cells, order list, channel and instrument
// records, sample addresses, the song and sequencing variables and the constant tables.
// Module-level, fixed-size state, as the DOS program kept it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "player/player_constants.h"
#include "player/relaxed_value.h"

namespace veska {

struct PatternCell {
  uint8_t note;
  uint8_t instrument;
  uint8_t volume;
  uint8_t effect;
  uint8_t param;
};
static_assert(sizeof(PatternCell) == kCellBytes);
constexpr PatternCell kEmptyCell{kNoNote, 0, kNoVolume, kNoEffect, 0};

struct ChannelState {
  uint16_t gusVolume;
  uint16_t volume;
  uint16_t note;
  uint16_t baseNote;
  uint16_t period;
  uint16_t targetPeriod;
  uint8_t instrument;
  uint8_t pan;
  uint8_t effect;
  uint8_t param;
  uint16_t portaSpeed;
  uint8_t vibratoParam;
  uint8_t portaDownParam;
  uint8_t portaUpParam;
  int8_t volumeSlideStep;
  uint8_t volumeSlideParam;
  uint8_t tremoloParam;
  uint8_t vibratoWaveform;
  uint8_t vibratoPos;
  uint8_t retriggerCount;
  uint8_t arpeggioHigh;
  uint8_t arpeggioLow;
  uint8_t arpeggioStep;
  uint8_t effectDelay;
  uint8_t startHandled;
};

// The 80-byte S3M instrument header layout: the S3M loader reads headers straight into it.
struct Instrument {
  uint8_t sampleType;
  char fileName[12];
  uint8_t dataPointer[3];  // paragraph pointer: high byte, then low word
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint8_t defaultVolume;
  uint8_t finetune;
  uint8_t pack;
  uint8_t flags;
  uint32_t c4Speed;
  uint8_t loopOn;
  uint8_t reserved[7];
  uint32_t sampleOffset;  // file offset until uploaded, then the card address
  char name[28];          // length byte, then the characters
  char signature[4];
};
static_assert(sizeof(Instrument) == 80);
// Where the sample is and how long it and its loop are.
static_assert(offsetof(Instrument, fileName) == 1 && offsetof(Instrument, dataPointer) == 13);
static_assert(offsetof(Instrument, length) == 16 && offsetof(Instrument, loopStart) == 20 &&
              offsetof(Instrument, loopEnd) == 24);
// How it plays.
static_assert(offsetof(Instrument, defaultVolume) == 28 && offsetof(Instrument, finetune) == 29 &&
              offsetof(Instrument, pack) == 30 && offsetof(Instrument, flags) == 31 &&
              offsetof(Instrument, c4Speed) == 32);
// The bytes the player keeps its own values in, the name and the signature.
static_assert(offsetof(Instrument, loopOn) == 36 && offsetof(Instrument, sampleOffset) == 44);
static_assert(offsetof(Instrument, name) == 48 && offsetof(Instrument, signature) == 76);

// Song data.
extern uint8_t orderList[kOrderListSize];
extern ChannelState channels[kMaxChannels];
extern Instrument instruments[kInstrumentSlots];
extern uint32_t sampleAddress[kInstrumentSlots];

// Song and sequencing state. orderPos and row are read by the main flow while the timer
// interrupt writes them.
extern RelaxedByte orderPos;
extern RelaxedByte row;
extern uint8_t tick;
extern uint8_t nextOrderPos;
extern uint8_t nextRow;
extern uint8_t jumpPending;
extern int16_t speed;
extern int16_t tempo;
extern int16_t patternDelay;
extern int16_t loopStartRow;
extern uint8_t loopRunning;
extern int16_t loopCount;
extern int16_t globalVolume;
extern uint8_t playing;
extern uint8_t loaded;
extern int16_t patternCount;
extern int16_t orderCount;
extern int16_t channelCount;
extern int16_t activeChannels;
extern int16_t instrumentCount;
extern uint8_t channelSettings[kMaxChannels];
extern uint8_t defaultPan[kMaxChannels];
extern int16_t initialSpeed;
extern int16_t initialTempo;
extern int16_t moduleFormat;  // 1 MOD, 2 S3M
extern uint32_t cardMemoryNext;
extern uint16_t gusRateFactor;

// Constant tables.
constexpr uint16_t volumeScale = 16;
extern const uint16_t gusVolumeTable[65];
extern const uint16_t s3mPeriodTable[16];
extern const uint16_t finetuneSpeedTable[16];
extern const uint16_t modPeriodTable[60];
extern const uint8_t modNoteTable[60];
extern const uint8_t modDefaultPan[kMaxChannels];
extern const uint8_t s3mDefaultPan[kMaxChannels];
extern const uint8_t s3mEffectMap[29];
extern const uint16_t gusRateTable[33];  // index = active voices 1..32; entry 0 unused
constexpr int kVibratoWaveforms = 3;     // sine, ramp, square
constexpr int kVibratoSteps = 64;        // one period of each
extern const int8_t vibratoTables[kVibratoWaveforms][kVibratoSteps];

// The card volume of a channel volume 0..64 at the current global volume.
uint16_t GusVolumeFor(uint16_t volume);

// An instrument number the instrument table cannot hold (a damaged file) names the empty
// record 0: a silent instrument.
uint8_t InstrumentSlot(uint8_t number);

// The cell of a channel in row r of a pattern block. No block, a row past the pattern's end or
// a channel the block does not hold reads as an empty cell.
PatternCell CellAt(const PatternCell* block, uint8_t r, int channel);

}  // namespace veska
