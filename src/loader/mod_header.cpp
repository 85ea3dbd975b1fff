// ReadModHeader: format, channel count, order list and song defaults of a MOD file.
#include <cstring>
#include <initializer_list>

#include "gus/gus.h"
#include "loader/load_mod.h"
#include "loader/load_module.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

namespace {

constexpr uint32_t kSignatureOffset = 1080;
constexpr uint32_t kOldFormatPatterns = 600;
constexpr int kOldFormat = -1;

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
  if (std::memcmp(sig + 1, "CHN", 3) == 0) return IsDigit(sig[0]) ? sig[0] - '0' : 32;
  if (std::memcmp(sig + 2, "CH", 2) == 0) {
    return IsDigit(sig[0]) && IsDigit(sig[1]) ? (sig[0] - '0') * 10 + (sig[1] - '0') : 32;
  }
  return kOldFormat;
}

}  // namespace

void ReadModHeader() {
  instrumentCount = 31;
  int signatureChannels = SignatureChannels(readBuffer + kSignatureOffset);
  const bool oldFormat = signatureChannels == kOldFormat;
  if (oldFormat) {
    instrumentCount = 15;
    signatureChannels = 4;
  }
  if (signatureChannels > 32 || signatureChannels < 1) {
    loadError = 1;
    return;
  }

  const uint8_t* orders;
  if (oldFormat) {
    orderCount = readBuffer[470];
    orders = readBuffer + 472;
    platform::FileSeek(moduleFile, kOldFormatPatterns);
  } else {
    orderCount = readBuffer[950];
    orders = readBuffer + 952;
  }
  std::memcpy(orderList, orders, kModMaxPatterns);
  channelCount = activeChannels = static_cast<int16_t>(signatureChannels);
  modSplitPatterns = std::memcmp(readBuffer + kSignatureOffset, "FLT8", 4) == 0;

  // Every one of the 128 order bytes counts, also those beyond the song length.
  int highest = 0;
  for (uint32_t pos = 0; pos < kModMaxPatterns; ++pos) {
    if (orders[pos] > highest) {
      if (orders[pos] >= kModMaxPatterns) {
        loadError = 2;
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
  initialSpeed = 6;
  initialTempo = 125;
  moduleFormat = kFormatMod;

  GusSetActiveVoices(signatureChannels < 14 ? 13 : static_cast<int16_t>(signatureChannels - 1));
  gusRateFactor = gusRateTable[signatureChannels];
}

}  // namespace veska
