// The S3M loader: the file's header as it lies in the file, the loader's steps and the tables
// of one load.
#pragma once
#include <cstddef>
#include <cstdint>

#include "player/player_constants.h"

namespace veska {

// The fixed part of an S3M header (the order list and the parapointer tables follow it at
// offset 96). Little-endian words, as the file holds them.
struct S3mHeader {
  char title[28];
  uint8_t endOfText;  // 0x1A
  uint8_t type;
  uint8_t reserved1[2];
  uint16_t ordNum;
  uint16_t insNum;
  uint16_t patNum;
  uint16_t flags;
  uint16_t trackerVersion;
  uint16_t sampleFormat;
  char signature[4];  // "SCRM"
  uint8_t globalVolume;
  uint8_t initialSpeed;
  uint8_t initialTempo;
  uint8_t masterVolume;
  uint8_t ultraClickRemoval;
  uint8_t panTableFlag;  // kS3mPanTablePresent: a pan table follows the parapointers
  uint8_t reserved2[8];
  uint16_t special;
  uint8_t channelSettings[32];
};
static_assert(sizeof(S3mHeader) == 96);
// The table sizes, the tracker and format, the signature.
static_assert(offsetof(S3mHeader, ordNum) == 32 && offsetof(S3mHeader, insNum) == 34 &&
              offsetof(S3mHeader, patNum) == 36);
static_assert(offsetof(S3mHeader, trackerVersion) == 40 && offsetof(S3mHeader, sampleFormat) == 42);
static_assert(offsetof(S3mHeader, signature) == 44);
// The song variables, then the channels.
static_assert(offsetof(S3mHeader, globalVolume) == 48 && offsetof(S3mHeader, initialSpeed) == 49 &&
              offsetof(S3mHeader, initialTempo) == 50 && offsetof(S3mHeader, panTableFlag) == 53);
static_assert(offsetof(S3mHeader, special) == 62 && offsetof(S3mHeader, channelSettings) == 64);
// The instrument headers are read straight into the player's Instrument records (80 bytes).

// The bytes read at once from the start of the file; tables beyond them are read on demand.
constexpr uint32_t kS3mHeaderBytes = 500;
constexpr uint32_t kS3mOrdersOffset = sizeof(S3mHeader);
constexpr uint16_t kS3mMaxPatterns = 128;
constexpr uint8_t kS3mPanTablePresent = 252;

// Instrument types and flags.
constexpr uint8_t kS3mSampleType = 1;  // 0 empty, 2 and above AdLib
constexpr uint8_t kS3mSampleLooped = 0x01;
constexpr uint8_t kS3mSampleStereo = 0x02;
constexpr uint8_t kS3mSample16Bit = 0x04;

// The header of the last S3M file loaded, as read.
extern S3mHeader s3mHeader;

// Tables of the current load.
extern uint16_t instrumentPointers[kInstrumentSlots];
extern uint16_t patternPointers[kS3mMaxPatterns];
extern uint8_t patternUsed[kS3mMaxPatterns];
extern uint16_t s3mStoredPatterns;  // PatNum: patterns with a parapointer in the file

struct MappedEffect {
  uint8_t effect;
  uint8_t param;
};

void LoadS3m(const char* path);
void ReadS3mHeader();
void ReadS3mInstruments();
void UnpackS3mPattern(uint16_t pattern);
MappedEffect MapS3mEffect(uint8_t command, uint8_t info);
void UploadS3mSample(uint16_t instrument);

}  // namespace veska
