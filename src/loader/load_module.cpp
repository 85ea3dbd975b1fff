// Loader dispatch: bytes 44..47 "SCRM" make an S3M file; everything else is tried as MOD. And
// what both loaders share: buffers, the steps every load starts with, sample upload.
#include "loader/load_module.h"

#include <cstring>

#include "gus/gus.h"
#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "platform/heap.h"
#include "player/pattern_store.h"
#include "player/player_state.h"

namespace veska {

uint16_t loadError;

// The file is opened here just for the signature; the chosen loader opens it again by path and
// reads from the start. The outcome is left in loadError.
void LoadModule(const char* path) {
  char signature[4];
  const platform::FileHandle file = platform::FileOpen(path);
  platform::FileSeek(file, kSignatureOffset);
  platform::FileRead(file, signature, sizeof signature);
  platform::FileClose(file);
  if (std::memcmp(signature, "SCRM", 4) == 0) {
    LoadS3m(path);
  } else {
    LoadMod(path);
  }
}

platform::FileHandle moduleFile;
uint8_t* readBuffer;
uint8_t* cellBuffer;

void TakeLoaderBuffers() {
  readBuffer = static_cast<uint8_t*>(platform::HeapTake(kReadBufferSize));
  cellBuffer = static_cast<uint8_t*>(platform::HeapTake(kCellBufferSize));
}

void ReturnLoaderBuffers() {
  platform::HeapReturn(cellBuffer, kCellBufferSize);
  platform::HeapReturn(readBuffer, kReadBufferSize);
  cellBuffer = nullptr;
  readBuffer = nullptr;
}

// Writes at cardMemoryNext and leaves it just past the last byte. A length of 10000 makes two
// chunks of 4096 and a rest of 1808.
void UploadSampleData(uint32_t length, uint8_t subtrahend) {
  for (uint32_t chunk = length / kSampleChunk; chunk > 0; --chunk) {
    platform::FileRead(moduleFile, readBuffer, kSampleChunk);
    GusUpload(readBuffer, cardMemoryNext, kSampleChunk, subtrahend);
    cardMemoryNext += kSampleChunk;
  }
  const uint16_t rest = static_cast<uint16_t>(length % kSampleChunk);
  if (rest != 0) {
    platform::FileRead(moduleFile, readBuffer, rest);
    GusUpload(readBuffer, cardMemoryNext, rest, subtrahend);
    cardMemoryNext += rest;
  }
}

static_assert(kReadBufferSize >= 2 * kSampleChunk, "a chunk of 16-bit samples fits");

void UploadSampleHighBytes(uint32_t length, uint8_t subtrahend) {
  for (uint32_t left = length; left > 0;) {
    const uint32_t count = left < kSampleChunk ? left : kSampleChunk;
    platform::FileRead(moduleFile, readBuffer, 2 * count);
    // Packing in place works because the source index 2 * i + 1 stays ahead of i, so no high byte
    // is overwritten before it is read.
    for (uint32_t i = 0; i < count; ++i) readBuffer[i] = readBuffer[2 * i + 1];
    GusUpload(readBuffer, cardMemoryNext, static_cast<uint16_t>(count), subtrahend);
    cardMemoryNext += count;
    left -= count;
  }
}

// On success the file stays open and the buffers stay taken, since the caller still has samples to
// upload; it must then release both itself.
bool LoadHeaderAndPatterns(const char* path, uint32_t headerBytes, void (*readHeader)(),
                           void (*readInstruments)(), void (*convertPattern)(uint16_t pattern)) {
  loadError = kLoaded;
  TakeLoaderBuffers();
  moduleFile = platform::FileOpen(path);
  if (platform::FileReadSome(moduleFile, readBuffer, headerBytes) < headerBytes) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    loadError = kLoadDataError;
    return false;
  }
  readHeader();
  if (loadError != kLoaded) {
    platform::FileClose(moduleFile);
    ReturnLoaderBuffers();
    return false;
  }
  readInstruments();

  // readHeader must have set patternCount and channelCount by now. Four channels give 4 x 64 x 5 =
  // 1280 bytes per pattern.
  patternStore.InitStore(static_cast<uint16_t>(patternCount),
                         static_cast<uint16_t>(channelCount * kRowsPerPattern * kCellBytes));
  // Ascending order matters: ConvertModPattern doesn't seek but reads on from where the previous
  // pattern ended.
  for (uint16_t p = 0; p < static_cast<uint16_t>(patternCount); ++p) {
    patternStore.AllocatePattern(p);
    // A failed allocation shows only in loadError; the patterns stored so far are then freed too.
    if (loadError != kLoaded) {
      patternStore.FreeAllPatterns();
      platform::FileClose(moduleFile);
      ReturnLoaderBuffers();
      return false;
    }
    convertPattern(p);
    patternStore.StorePattern(p, cellBuffer);
  }
  return true;
}

void SetCardVoicesFor(int16_t songChannels) {
  // 8 channels give last voice 13, 32 give 31. The rate table below is indexed by the unclamped
  // channel count.
  GusSetActiveVoices(songChannels <= kGusFirstLastVoice ? kGusFirstLastVoice
                                                        : static_cast<int16_t>(songChannels - 1));
  gusRateFactor = gusRateTable[songChannels];
}

bool PlaceSample(uint16_t instrument) {
  Instrument& record = instruments[instrument];
  const uint32_t a = cardMemoryNext;
  // This replaces the file offset that an S3M record held here, so UploadS3mSample seeks before
  // calling.
  record.sampleOffset = a;
  sampleAddress[instrument] = a;
  // With data, cardMemoryNext stays put and the upload advances it. The signed test treats lengths
  // from 0x80000000 up as empty.
  if (static_cast<int32_t>(record.length) > 0) return true;
  GusPoke(a, 0);
  GusPoke(a + 1, 0);
  GusPoke(a + 2, 0);
  cardMemoryNext = a + 2;
  return false;
}

}  // namespace veska
