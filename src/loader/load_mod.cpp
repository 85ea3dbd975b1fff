// The MOD loader: LoadMod and its steps. The header with format, channel count, order list and
// song defaults; the 30-byte sample headers into the instrument records; each pattern of
// four-byte notes into cellBuffer, periods turned into notes; the samples into card memory
// with their loop or end bytes.
#include "loader/load_mod.h"

#include <cstring>
#include <initializer_list>

#include "gus/gus.h"
#include "loader/load_module.h"
#include "player/player_state.h"

namespace veska {

ModHeader modHeader;
bool modSplitPatterns;

namespace {

constexpr uint32_t kOldFormatPatterns = sizeof(ModOldHeader);
constexpr int kOldFormat = -1;
constexpr int16_t kSamples = 31;
constexpr int16_t kOldFormatSamples = 15;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The channel count named by the signature; kOldFormat for the 15-sample format.
int SignatureChannels(const uint8_t* sig) {
  if (std::memcmp(sig, "M.K.", 4) == 0 || std::memcmp(sig, "M!K!", 4) == 0) return 4;
  // Startrekker's names, and the 8-channel ones of Falcon and Oktalyzer trackers.
  if (std::memcmp(sig, "FLT4", 4) == 0) return 4;
  for (const char* eight : {"FLT8", "CD81", "OKTA", "OCTA"}) {
    if (std::memcmp(sig, eight, 4) == 0) return 8;
  }
  if (std::memcmp(sig + 1, "CHN", 3) == 0) return IsDigit(sig[0]) ? sig[0] - '0' : kMaxChannels;
  if (std::memcmp(sig + 2, "CH", 2) == 0) {
    return IsDigit(sig[0]) && IsDigit(sig[1]) ? (sig[0] - '0') * 10 + (sig[1] - '0') : kMaxChannels;
  }
  return kOldFormat;
}

constexpr uint8_t kNameLength = sizeof(ModSampleHeader::name);
// Loops shorter than this are no loops.
constexpr uint32_t kShortestLoop = 3;

constexpr uint32_t kHalfChannels = 4;

}  // namespace

void ReadModHeader() {
  std::memcpy(&modHeader, readBuffer, sizeof modHeader);
  const auto* signature = reinterpret_cast<const uint8_t*>(modHeader.signature);
  instrumentCount = kSamples;
  int signatureChannels = SignatureChannels(signature);
  const bool oldFormat = signatureChannels == kOldFormat;
  if (oldFormat) {
    instrumentCount = kOldFormatSamples;
    signatureChannels = 4;
  }
  if (signatureChannels > kMaxChannels || signatureChannels < 1) {
    loadError = kLoadUnsupported;
    return;
  }

  ModOldHeader oldHeader;
  const uint8_t* orders;
  if (oldFormat) {
    std::memcpy(&oldHeader, &modHeader, sizeof oldHeader);
    orderCount = oldHeader.songLength;
    orders = oldHeader.orders;
    platform::FileSeek(moduleFile, kOldFormatPatterns);
  } else {
    orderCount = modHeader.songLength;
    orders = modHeader.orders;
  }
  std::memcpy(orderList, orders, kModMaxPatterns);
  channelCount = activeChannels = static_cast<int16_t>(signatureChannels);
  modSplitPatterns = std::memcmp(signature, "FLT8", 4) == 0;

  // Every one of the 128 order bytes counts, also those beyond the song length.
  int highest = 0;
  for (uint32_t pos = 0; pos < kModMaxPatterns; ++pos) {
    if (orders[pos] > highest) {
      if (orders[pos] >= kModMaxPatterns) {
        loadError = kLoadDataError;
        return;
      }
      highest = orders[pos];
    }
  }
  patternCount = static_cast<int16_t>(highest + 1);
  if (modSplitPatterns) {
    // Orders count the 4-channel halves, two to a pattern.
    for (uint32_t pos = 0; pos < kModMaxPatterns; ++pos) orderList[pos] /= 2;
    patternCount = static_cast<int16_t>(highest / 2 + 1);
  }

  std::memcpy(defaultPan, modDefaultPan, kMaxChannels);
  // A MOD sets speed and tempo with its effects only: it starts at the usual ones.
  initialSpeed = kDefaultSpeed;
  initialTempo = kDefaultTempo;
  moduleFormat = kFormatMod;

  SetCardVoicesFor(signatureChannels);
}

void ReadModSamples() {
  std::memset(instruments, 0, sizeof instruments);
  for (Instrument& record : instruments) record.c4Speed = kStandardC4Speed;

  for (int i = 1; i <= instrumentCount; ++i) {
    const ModSampleHeader& header = modHeader.samples[i - 1];
    Instrument& record = instruments[i];
    record.name[0] = static_cast<char>(kNameLength);
    std::memcpy(record.name + 1, header.name, kNameLength);
    record.name[kNameLength + 1] = 0;
    record.length = uint32_t{Be16(header.lengthWords)} * 2;
    record.finetune = header.finetune;
    record.c4Speed = finetuneSpeedTable[record.finetune & 0x0F];
    record.defaultVolume = header.volume;
    record.loopStart = uint32_t{Be16(header.loopStartWords)} * 2;
    uint32_t loopLength = uint32_t{Be16(header.loopLengthWords)} * 2;
    if (loopLength < kShortestLoop) {
      record.loopStart = 0;
      loopLength = 0;
    } else {
      record.loopOn = 1;
    }
    record.loopEnd = record.loopStart + loopLength;
    if (record.loopEnd > record.length) record.loopEnd = record.length;
  }
}

void ConvertModPattern(uint16_t /*pattern*/) {
  // Patterns follow one another in the file, so the current position is this pattern's.
  const uint32_t notes = uint32_t(channelCount) * kRowsPerPattern;
  platform::FileRead(moduleFile, readBuffer, notes * 4);
  PatternCell* cells = reinterpret_cast<PatternCell*>(cellBuffer);
  for (uint32_t i = 0; i < notes; ++i) {
    uint32_t source = i;
    if (modSplitPatterns) {
      // Row r, channel ch of the pattern lies in half ch / 4, at row r, channel ch % 4.
      const uint32_t r = i / channelCount, ch = i % channelCount;
      source = (ch / kHalfChannels) * uint32_t{kRowsPerPattern} * kHalfChannels +
               r * kHalfChannels + ch % kHalfChannels;
    }
    const uint8_t* b = readBuffer + source * 4;
    const uint16_t period = static_cast<uint16_t>((b[0] & 0x0F) << 8 | b[1]);
    PatternCell& cell = cells[i];
    cell.note = period == 0 ? kNoNote : modNoteTable[PeriodToNote(period) - 1];
    cell.instrument = static_cast<uint8_t>((b[0] & 0xF0) | b[2] >> 4);
    cell.volume = kNoVolume;
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    if (cell.effect == 0 && cell.param == 0) cell.effect = kEffectNone;
  }
}

uint16_t PeriodToNote(uint16_t period) {
  uint16_t k = 1;
  while (k <= 59 && period < modPeriodTable[k - 1]) ++k;
  if (k > 59) return 60;
  if (period == modPeriodTable[k - 1] || k == 1) return k;
  const int above = modPeriodTable[k - 2] - period;
  const int below = period - modPeriodTable[k - 1];
  return above < below ? k - 1 : k;
}

void UploadModSample(uint16_t instrument) {
  if (!PlaceSample(instrument)) return;
  const Instrument& record = instruments[instrument];
  const uint32_t a = record.sampleOffset;
  // Sample data follows the patterns in header order: no seek.
  UploadSampleData(record.length, 0);

  if (static_cast<int32_t>(record.loopEnd) > 2) {
    // The byte after the sample and the two at and after the loop end repeat the loop's first.
    const uint8_t v = GusPeek(a + record.loopStart);
    GusPoke(cardMemoryNext, v);
    GusPoke(a + record.loopEnd + 1, v);
    GusPoke(a + record.loopEnd, v);
    cardMemoryNext += 2;
  } else {
    GusPoke(cardMemoryNext, 0);
    cardMemoryNext += 1;
    GusPoke(cardMemoryNext, 0);
  }
}

void LoadMod(const char* path) {
  if (!LoadHeaderAndPatterns(path, kModHeaderBytes, ReadModHeader, ReadModSamples,
                             ConvertModPattern)) {
    return;
  }

  // Record 0, the empty one, goes first: the card holds its silent bytes before the samples.
  for (uint16_t i = 0; i <= kSamples; ++i) UploadModSample(i);

  platform::FileClose(moduleFile);
  ReturnLoaderBuffers();
  loaded = 1;
}

}  // namespace veska
