// Loading a module: S3M or MOD, told apart by the four bytes at offset 44; and what both
// loaders share during one load: the open module file, the two heap buffers, the steps every
// load starts with, the sample upload and the byte-order helpers for reading file fields.
#pragma once
#include <cstdint>

#include "platform/files.h"

namespace veska {

// 0 loaded, 1 format not supported, 2 read or data error.
constexpr uint16_t kLoaded = 0;
constexpr uint16_t kLoadUnsupported = 1;
constexpr uint16_t kLoadDataError = 2;
extern uint16_t loadError;

void LoadModule(const char* path);

constexpr uint32_t kSignatureOffset = 44;  // "SCRM" in an S3M file
constexpr uint32_t kReadBufferSize = 8192;
constexpr uint32_t kCellBufferSize = 10240;  // 64 rows x 32 channels x 5 bytes
constexpr uint32_t kSampleChunk = 4096;

extern platform::FileHandle moduleFile;
extern uint8_t* readBuffer;
extern uint8_t* cellBuffer;

void TakeLoaderBuffers();
void ReturnLoaderBuffers();

// The steps every load starts with: takes the buffers, opens the module, reads its first
// headerBytes into readBuffer, runs readHeader, then readInstruments, then converts each
// pattern into cellBuffer and stores it. False when the file is too short for the header or a
// step failed: the file is then closed, the buffers returned and loadError says why.
bool LoadHeaderAndPatterns(const char* path, uint32_t headerBytes, void (*readHeader)(),
                           void (*readInstruments)(), void (*convertPattern)(uint16_t pattern));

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

// Places the instrument's sample at the next free card address (its record's sampleOffset and
// sampleAddress then say where) and returns true; for a sample without data it writes three
// silent bytes there instead, of which the next sample overwrites the last, and returns false.
bool PlaceSample(uint16_t instrument);

// Gives the card one voice for each of the song's channels (14 at the fewest: the driver takes
// the last voice's number, channels - 1) and the player the rate factor for that count.
void SetCardVoicesFor(int16_t songChannels);

}  // namespace veska
