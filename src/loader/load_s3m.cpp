// LoadS3m: header, instruments, patterns into the store, samples into card memory, voices.
#include "loader/load_s3m.h"

#include "gus/gus.h"
#include "loader/load_module.h"
#include "loader/loader_buffers.h"
#include "loader/pattern_store.h"
#include "player/player_state.h"

namespace veska {

uint16_t instrumentPointers[100];
uint16_t patternPointers[kS3mMaxPatterns];
uint8_t patternUsed[kS3mMaxPatterns];
uint16_t s3mStoredPatterns;

void LoadS3m(const char* path) {
  loadError = 0;
  TakeLoaderBuffers();
  moduleFile = platform::FileOpen(path);
  if (platform::FileReadSome(moduleFile, readBuffer, kS3mHeaderBytes) < kS3mHeaderBytes) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    loadError = 2;
    return;
  }
  ReadS3mHeader();
  if (loadError != 0) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    return;
  }
  ReadS3mInstruments();

  patternStore.InitStore(static_cast<uint16_t>(patternCount),
                         static_cast<uint16_t>(channelCount * kRowsPerPattern * kCellBytes));
  for (uint16_t p = 0; p < static_cast<uint16_t>(patternCount); ++p) {
    patternStore.AllocatePattern(p);
    if (loadError != 0) {
      patternStore.FreeAllPatterns();
      platform::FileClose(moduleFile);
      ReturnLoaderBuffers();
      return;
    }
    UnpackS3mPattern(p);
    patternStore.StorePattern(p, cellBuffer);
  }

  const uint16_t lastInstrument =
      static_cast<uint16_t>(instrumentCount) < 99 ? static_cast<uint16_t>(instrumentCount) : 99;
  for (uint16_t i = 1; i <= lastInstrument; ++i) {
    if (instruments[i].sampleType == 1) UploadS3mSample(i);
  }

  ++activeChannels;
  GusSetActiveVoices(activeChannels < 14 ? 13 : static_cast<int16_t>(activeChannels - 1));
  gusRateFactor = gusRateTable[activeChannels];

  ReturnLoaderBuffers();
  platform::FileClose(moduleFile);
  loaded = 1;
}

}  // namespace veska
