// LoadMod: header, sample headers, patterns into the store, samples into card memory.
#include "loader/load_mod.h"

#include "loader/load_module.h"
#include "loader/loader_buffers.h"
#include "loader/pattern_store.h"
#include "player/player_state.h"

namespace veska {

void LoadMod(const char* path) {
  loadError = 0;
  TakeLoaderBuffers();
  moduleFile = platform::FileOpen(path);
  if (platform::FileReadSome(moduleFile, readBuffer, kModHeaderBytes) < kModHeaderBytes) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    loadError = 2;
    return;
  }
  ReadModHeader();
  if (loadError != 0) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    return;
  }
  ReadModSamples();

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
    ConvertModPattern(p);
    patternStore.StorePattern(p, cellBuffer);
  }

  for (uint16_t i = 0; i < 32; ++i) UploadModSample(i);

  platform::FileClose(moduleFile);
  ReturnLoaderBuffers();
  loaded = 1;
}

}  // namespace veska
