// The S3M loader, its steps and the tables of one load.
#pragma once
#include <cstdint>

namespace veska {

constexpr uint32_t kS3mHeaderBytes = 500;
constexpr uint16_t kS3mMaxPatterns = 128;

// Instrument flags besides bit 0 (looped).
constexpr uint8_t kS3mSampleStereo = 0x02;
constexpr uint8_t kS3mSample16Bit = 0x04;

// Tables of the current load.
extern uint16_t instrumentPointers[100];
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
