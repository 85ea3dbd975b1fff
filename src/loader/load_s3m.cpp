// The S3M loader: LoadS3m and its steps. The header with the song variables, order list,
// parapointer tables and pans; the 80-byte instrument headers, read straight into the
// records; each packed pattern unpacked into cellBuffer with its effects mapped; the samples
// into card memory, signed on the way.
#include "loader/load_s3m.h"

#include <algorithm>
#include <cstring>

#include "gus/gus.h"
#include "loader/load_module.h"
#include "player/player_state.h"

namespace veska {

S3mHeader s3mHeader;
uint16_t instrumentPointers[kInstrumentSlots];
uint16_t patternPointers[kS3mMaxPatterns];
uint8_t patternUsed[kS3mMaxPatterns];
uint16_t s3mStoredPatterns;

namespace {

// Parapointers count 16-byte paragraphs.
constexpr uint32_t kParagraphBytes = 16;
// Instrument numbers run 1..99.
constexpr uint16_t kLastInstrument = kInstrumentSlots - 1;
// S3M samples are unsigned: subtracting 128 from each byte makes them signed for the card.
constexpr uint8_t kUnsignedToSigned = 0x80;

constexpr uint8_t kOrderEnd = 255;
// A pan table entry with this bit gives the channel's pan in its low nibble.
constexpr uint8_t kPanGiven = 0x20;
// Channel settings: 0..7 left channels, 8..15 right ones, 16 and above disabled.
constexpr uint8_t kChannelRight = 0x08;
constexpr uint8_t kFirstDisabledSetting = 16;
constexpr uint8_t kLeftPan = 3;
constexpr uint8_t kRightPan = 12;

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

constexpr uint8_t kNameLength = 27;

// The 28-byte name field becomes a length byte of 27 and the first 27 characters, cleared
// after the first zero.
void MakeLengthPrefixedName(char* name) {
  std::memmove(name + 1, name, kNameLength);
  name[0] = static_cast<char>(kNameLength);
  bool ended = false;
  for (int i = 1; i <= kNameLength; ++i) {
    if (ended) name[i] = 0;
    if (name[i] == 0) ended = true;
  }
}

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

constexpr uint8_t kCommandS = 19;
constexpr uint8_t kMapSize = 29;

}  // namespace

void ReadS3mHeader() {
  std::memset(instrumentPointers, 0, sizeof instrumentPointers);
  std::memset(patternPointers, 0, sizeof patternPointers);
  std::memset(patternUsed, 0, sizeof patternUsed);

  std::memcpy(&s3mHeader, readBuffer, sizeof s3mHeader);
  const uint16_t ordNum = s3mHeader.ordNum;
  const uint16_t insNum = s3mHeader.insNum;
  const uint16_t patNum = s3mHeader.patNum;
  const uint32_t ordersKept = std::min<uint32_t>(ordNum, kOrderListSize);

  // Without stored orders the one played position holds pattern 0.
  uint8_t orders[kOrderListSize] = {};
  HeaderBytes(kS3mOrdersOffset, orders, ordersKept);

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
      loadError = kLoadDataError;
      return;
    }
  }
  patternCount = static_cast<int16_t>(highestPattern + 1 > 0 ? highestPattern + 1 : 1);

  std::memcpy(orderList, orders, std::max<uint32_t>(ordersKept, 1));
  initialSpeed = s3mHeader.initialSpeed;
  initialTempo = s3mHeader.initialTempo;
  instrumentCount = static_cast<int16_t>(insNum);
  std::memcpy(channelSettings, s3mHeader.channelSettings, kMaxChannels);

  const uint32_t instrumentTable = kS3mOrdersOffset + ordNum;
  const uint32_t patternTable = instrumentTable + 2u * insNum;
  HeaderWords(instrumentTable, instrumentPointers, std::min<uint32_t>(insNum, kInstrumentSlots));
  // Patterns the file has no parapointer for stay 0 here and are unpacked as empty.
  s3mStoredPatterns = patNum;
  HeaderWords(patternTable, patternPointers,
              std::min<uint32_t>(static_cast<uint32_t>(patternCount), patNum));

  std::memcpy(defaultPan, s3mDefaultPan, kMaxChannels);
  if (s3mHeader.panTableFlag == kS3mPanTablePresent) {
    uint8_t pans[kMaxChannels];
    HeaderBytes(patternTable + 2u * patNum, pans, kMaxChannels);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      if (pans[ch] & kPanGiven) {
        defaultPan[ch] = pans[ch] & 0x0F;
      } else {
        defaultPan[ch] = (channelSettings[ch] & kChannelRight) ? kRightPan : kLeftPan;
      }
    }
  }

  int highestEnabled = 0;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    if (channelSettings[ch] < kFirstDisabledSetting) highestEnabled = ch;
  }
  channelCount = static_cast<int16_t>(highestEnabled + 1);
  activeChannels = 0;
  moduleFormat = kFormatS3m;
}

void ReadS3mInstruments() {
  std::memset(instruments, 0, sizeof instruments);
  std::memset(sampleAddress, 0, sizeof sampleAddress);
  const uint16_t insNum = static_cast<uint16_t>(instrumentCount);
  const uint16_t last = insNum < kLastInstrument ? insNum : kLastInstrument;
  for (uint16_t i = 1; i <= last; ++i) {
    Instrument& record = instruments[i];
    platform::FileSeek(moduleFile, uint32_t{instrumentPointers[i - 1]} * kParagraphBytes);
    platform::FileRead(moduleFile, &record, sizeof record);

    const uint32_t paragraph = uint32_t{record.dataPointer[0]} << 16 |
                               uint32_t{record.dataPointer[1]} |
                               uint32_t{record.dataPointer[2]} << 8;
    record.sampleOffset = paragraph * kParagraphBytes;
    if (record.flags & kS3mSampleLooped) record.loopOn = 1;
    if (record.loopStart == record.loopEnd) record.loopOn = 0;
    if (record.sampleType != kS3mSampleType) {
      // AdLib instruments and empty slots: nothing on the card, so nothing to loop over.
      record.loopOn = 0;
      record.length = 0;
      record.loopStart = 0;
      record.loopEnd = 0;
      record.sampleOffset = 0;
    }
    MakeLengthPrefixedName(record.name);
  }
}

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

  platform::FileSeek(moduleFile, uint32_t{patternPointers[pattern]} * kParagraphBytes);
  uint8_t lengthField[2];
  platform::FileRead(moduleFile, lengthField, sizeof lengthField);
  uint16_t length = Le16(lengthField);
  if (length > kReadBufferSize) length = kReadBufferSize;
  platform::FileRead(moduleFile, readBuffer, length);

  FillEmptyCells();
  DecodePackedRows(length);
}

MappedEffect MapS3mEffect(uint8_t command, uint8_t info) {
  MappedEffect mapped{command, info};
  if (command == kCommandS) {
    const uint8_t x = info >> 4;
    const uint8_t y = info & 0x0F;
    switch (x) {
      case 0x0:
      case 0x8:
      case 0xC:
      case 0xD:
      case 0xE:
        return {kEffectExtended, info};
      case 0x2:  // set finetune, as E5y
        return {kEffectExtended, static_cast<uint8_t>(kExtSetFinetune << 4 | y)};
      case 0xB:  // pattern loop, as E6y
        return {kEffectExtended, static_cast<uint8_t>(kExtPatternLoop << 4 | y)};
      default:  // left untranslated; the engine ignores it
        return {kEffectPortaDownExtraFine, info};
    }
  }
  if (command < kMapSize) mapped.effect = s3mEffectMap[command];
  // Unsupported commands become the extended sub-command 0, which does nothing.
  if (mapped.effect == kEffectNone) return {kEffectExtended, static_cast<uint8_t>(command & 0x0F)};
  return mapped;
}

void UploadS3mSample(uint16_t instrument) {
  const Instrument& record = instruments[instrument];
  platform::FileSeek(moduleFile, record.sampleOffset);
  if (!PlaceSample(instrument)) return;
  const uint32_t a = record.sampleOffset;
  if (record.flags & kS3mSample16Bit) {
    UploadSampleHighBytes(record.length, kUnsignedToSigned);
  } else {
    UploadSampleData(record.length, kUnsignedToSigned);
  }

  if (record.loopOn != 0) {
    // The two bytes at and after the loop end repeat the loop's first byte.
    const uint8_t v = GusPeek(a + record.loopStart);
    GusPoke(a + record.loopEnd + 1, v);
    GusPoke(a + record.loopEnd, v);
    cardMemoryNext += 2;
  } else {
    GusPoke(cardMemoryNext, 0);
    GusPoke(cardMemoryNext + 1, 0);
    cardMemoryNext += 1;
  }
}

void LoadS3m(const char* path) {
  if (!LoadHeaderAndPatterns(path, kS3mHeaderBytes, ReadS3mHeader, ReadS3mInstruments,
                             UnpackS3mPattern)) {
    return;
  }

  const uint16_t lastInstrument = static_cast<uint16_t>(instrumentCount) < kLastInstrument
                                      ? static_cast<uint16_t>(instrumentCount)
                                      : kLastInstrument;
  for (uint16_t i = 1; i <= lastInstrument; ++i) {
    if (instruments[i].sampleType == kS3mSampleType) UploadS3mSample(i);
  }

  ++activeChannels;
  SetCardVoicesFor(activeChannels);

  ReturnLoaderBuffers();
  platform::FileClose(moduleFile);
  loaded = 1;
}

}  // namespace veska
