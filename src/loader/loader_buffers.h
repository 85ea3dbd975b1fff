// What both loaders share during one load: the open module file, the two heap buffers and
// the byte-order helpers for reading file fields out of a buffer.
#pragma once
#include <cstdint>

#include "platform/files.h"

namespace veska {

constexpr uint32_t kReadBufferSize = 8192;
constexpr uint32_t kCellBufferSize = 10240;  // 64 rows x 32 channels x 5 bytes
constexpr uint32_t kSampleChunk = 4096;

extern platform::FileHandle moduleFile;
extern uint8_t* readBuffer;
extern uint8_t* cellBuffer;

void TakeLoaderBuffers();
void ReturnLoaderBuffers();

inline uint16_t Le16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
inline uint16_t Be16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Copies the sample bytes from the current file position to card memory from address on,
// 4096 at a time through readBuffer, subtracting subtrahend from each byte.
void UploadSampleData(uint32_t length, uint8_t subtrahend);

// The same for 16-bit samples (little-endian words, 2 x length bytes in the file): the card
// gets the high byte of each word, 4096 samples from each 8192 bytes read.
void UploadSampleHighBytes(uint32_t length, uint8_t subtrahend);

}  // namespace veska
