/*
 * Streams sample data from the module file's current position through readBuffer into card memory.
 * Both upload functions advance cardMemoryNext by length, so the caller finds it just past the
 * sample and puts the loop or end bytes there. The buffers must be taken first.
 */
#include "loader/loader_buffers.h"

#include "gus/gus.h"
#include "platform/heap.h"
#include "player/player_state.h"

namespace veska {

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

void UploadSampleData(uint32_t length, uint8_t subtrahend) {
  for (uint32_t chunk = length / kSampleChunk; chunk > 0; --chunk) {
    platform::FileRead(moduleFile, readBuffer, kSampleChunk);
    GusUpload(readBuffer, cardMemoryNext, kSampleChunk, subtrahend);
    cardMemoryNext += kSampleChunk;
  }
  // A length of 10000 gives two full chunks and a rest of 1808.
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
    // Packing in place works because the source index 2i + 1 is always ahead of i, so no high byte
    // is overwritten before it is read.
    for (uint32_t i = 0; i < count; ++i) readBuffer[i] = readBuffer[2 * i + 1];
    GusUpload(readBuffer, cardMemoryNext, static_cast<uint16_t>(count), subtrahend);
    cardMemoryNext += count;
    left -= count;
  }
}

}  // namespace veska
