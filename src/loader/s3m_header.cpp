// ReadS3mHeader: song variables, order list, parapointer tables and pans of an S3M file.
#include <algorithm>
#include <cstring>

#include "loader/load_module.h"
#include "loader/load_s3m.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

namespace {

constexpr uint32_t kOrdersOffset = 96;
constexpr uint8_t kOrderEnd = 255;
constexpr uint8_t kPanTablePresent = 252;

// Header bytes at offset..offset+count-1. The first 500 bytes are in readBuffer; tables that
// reach beyond them (long order lists, many instruments) are read from the file itself.
void HeaderBytes(uint32_t offset, uint8_t* dest, uint32_t count) {
  while (count > 0 && offset < kS3mHeaderBytes) {
    *dest++ = readBuffer[offset++];
    --count;
  }
  if (count > 0) {
    platform::FileSeek(moduleFile, offset);
    platform::FileRead(moduleFile, dest, count);
  }
}

void HeaderWords(uint32_t offset, uint16_t* dest, uint32_t count) {
  uint8_t bytes[2 * kS3mMaxPatterns];
  HeaderBytes(offset, bytes, 2 * count);
  for (uint32_t i = 0; i < count; ++i) dest[i] = Le16(bytes + 2 * i);
}

}  // namespace

void ReadS3mHeader() {
  std::memset(instrumentPointers, 0, sizeof instrumentPointers);
  std::memset(patternPointers, 0, sizeof patternPointers);
  std::memset(patternUsed, 0, sizeof patternUsed);

  const uint16_t ordNum = Le16(readBuffer + 32);
  const uint16_t insNum = Le16(readBuffer + 34);
  const uint16_t patNum = Le16(readBuffer + 36);
  const uint32_t ordersKept = std::min<uint32_t>(ordNum, kOrderListSize);

  // Without stored orders the one played position holds pattern 0.
  uint8_t orders[kOrderListSize] = {};
  HeaderBytes(kOrdersOffset, orders, ordersKept);

  // The song ends at the first 255 after position 0.
  uint32_t songLength = ordersKept;
  for (uint32_t pos = 1; pos < ordersKept; ++pos) {
    if (orders[pos] == kOrderEnd) {
      songLength = pos;
      break;
    }
  }
  orderCount = static_cast<int16_t>(std::max<uint32_t>(songLength, 1));

  int highestPattern = -1;
  for (int pos = 0; pos < orderCount; ++pos) {
    const uint8_t pattern = orders[pos];
    if (pattern < kS3mMaxPatterns) {
      patternUsed[pattern] = 1;
      highestPattern = std::max<int>(highestPattern, pattern);
    } else if (pattern != kOrderSkip && pattern != kOrderEnd) {
      // The played song names a pattern the store cannot hold.
      loadError = 2;
      return;
    }
  }
  patternCount = static_cast<int16_t>(highestPattern + 1 > 0 ? highestPattern + 1 : 1);

  std::memcpy(orderList, orders, std::max<uint32_t>(ordersKept, 1));
  initialSpeed = readBuffer[49];
  initialTempo = readBuffer[50];
  instrumentCount = static_cast<int16_t>(insNum);
  std::memcpy(channelSettings, readBuffer + 64, kMaxChannels);

  const uint32_t instrumentTable = kOrdersOffset + ordNum;
  const uint32_t patternTable = instrumentTable + 2u * insNum;
  HeaderWords(instrumentTable, instrumentPointers, std::min<uint32_t>(insNum, 100));
  // Patterns the file has no parapointer for stay 0 here and are unpacked as empty.
  s3mStoredPatterns = patNum;
  HeaderWords(patternTable, patternPointers,
              std::min<uint32_t>(static_cast<uint32_t>(patternCount), patNum));

  std::memcpy(defaultPan, s3mDefaultPan, kMaxChannels);
  if (readBuffer[53] == kPanTablePresent) {
    uint8_t pans[kMaxChannels];
    HeaderBytes(patternTable + 2u * patNum, pans, kMaxChannels);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      if (pans[ch] & 0x20) {
        defaultPan[ch] = pans[ch] & 0x0F;
      } else {
        defaultPan[ch] = (channelSettings[ch] & 0x08) ? 12 : 3;
      }
    }
  }

  int highestEnabled = 0;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    if (channelSettings[ch] < 16) highestEnabled = ch;
  }
  channelCount = static_cast<int16_t>(highestEnabled + 1);
  activeChannels = 0;
  moduleFormat = kFormatS3m;
}

}  // namespace veska
