// UnpackS3mPattern: one packed S3M pattern into cellBuffer as PatternBlock cells.
#include <cstring>

#include "loader/load_s3m.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

namespace {

constexpr uint8_t kMaskChannel = 0x1F;
constexpr uint8_t kMaskNote = 0x20;
constexpr uint8_t kMaskVolume = 0x40;
constexpr uint8_t kMaskCommand = 0x80;

void FillEmptyCells() {
  PatternCell* cells = reinterpret_cast<PatternCell*>(cellBuffer);
  for (int i = 0; i < channelCount * kRowsPerPattern; ++i) cells[i] = kEmptyCell;
}

// Decodes length packed bytes of readBuffer. An entry whose bytes run past the end of the
// packed data ends the pattern there.
void DecodePackedRows(uint16_t length) {
  PatternCell* cells = reinterpret_cast<PatternCell*>(cellBuffer);
  const uint8_t* data = readBuffer;
  uint16_t pos = 0;
  int rowIndex = 0;
  while (pos < length) {
    const uint8_t mask = data[pos++];
    if (mask == 0) {
      if (++rowIndex == kRowsPerPattern) return;
      continue;
    }
    const uint16_t needed =
        static_cast<uint16_t>(((mask & kMaskNote) ? 2 : 0) + ((mask & kMaskVolume) ? 1 : 0) +
                              ((mask & kMaskCommand) ? 2 : 0));
    if (length - pos < needed) return;

    const int ch = mask & kMaskChannel;
    const bool kept = ch < channelCount;
    PatternCell dropped;
    PatternCell& cell = kept ? cells[rowIndex * channelCount + ch] : dropped;
    if (mask & kMaskNote) {
      cell.note = data[pos];
      cell.instrument = data[pos + 1];
      pos += 2;
      if (kept && ch > activeChannels) activeChannels = static_cast<int16_t>(ch);
    }
    if (mask & kMaskVolume) cell.volume = data[pos++];
    if (mask & kMaskCommand) {
      const MappedEffect mapped = MapS3mEffect(data[pos], data[pos + 1]);
      cell.effect = mapped.effect;
      cell.param = mapped.param;
      pos += 2;
    }
  }
}

}  // namespace

void UnpackS3mPattern(uint16_t pattern) {
  // A pattern the song never plays keeps whatever the buffer holds.
  if (!patternUsed[pattern]) return;
  std::memset(cellBuffer, 0, kCellBufferSize);
  // A pattern the file has no parapointer for is empty.
  if (pattern >= s3mStoredPatterns) {
    FillEmptyCells();
    return;
  }
  if (patternPointers[pattern] == 0) return;

  platform::FileSeek(moduleFile, uint32_t{patternPointers[pattern]} * 16);
  uint8_t lengthField[2];
  platform::FileRead(moduleFile, lengthField, sizeof lengthField);
  uint16_t length = Le16(lengthField);
  if (length > kReadBufferSize) length = kReadBufferSize;
  platform::FileRead(moduleFile, readBuffer, length);

  FillEmptyCells();
  DecodePackedRows(length);
}

}  // namespace veska
