// ReadModSamples: the 30-byte MOD sample headers into the instrument records.
#include <cstring>

#include "loader/load_mod.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

namespace {
constexpr uint32_t kFirstSampleHeader = 20;
constexpr uint32_t kSampleHeaderBytes = 30;
constexpr uint8_t kNameLength = 22;
}  // namespace

void ReadModSamples() {
  std::memset(instruments, 0, sizeof instruments);
  // Slot 0 and the slots above instrumentCount keep this rate; the loop below replaces it for the
  // others.
  for (Instrument& record : instruments) record.c4Speed = 8363;

  for (int i = 1; i <= instrumentCount; ++i) {
    const uint8_t* header = readBuffer + kFirstSampleHeader + kSampleHeaderBytes * (i - 1);
    Instrument& record = instruments[i];
    record.name[0] = static_cast<char>(kNameLength);
    std::memcpy(record.name + 1, header, kNameLength);
    record.name[kNameLength + 1] = 0;
    // The file counts 16-bit words, so a stored 1000 becomes 2000 bytes.
    record.length = uint32_t{Be16(header + 22)} * 2;
    record.finetune = header[24];
    record.c4Speed = finetuneSpeedTable[record.finetune & 0x0F];
    record.defaultVolume = header[25];
    record.loopStart = uint32_t{Be16(header + 26)} * 2;
    uint32_t loopLength = uint32_t{Be16(header + 28)} * 2;
    // A stored loop length of 0 or 1 word means no loop. Clearing both values makes loopEnd 0,
    // which sends UploadModSample to its unlooped branch.
    if (loopLength < 3) {
      record.loopStart = 0;
      loopLength = 0;
    } else {
      record.loopOn = 1;
    }
    record.loopEnd = record.loopStart + loopLength;
    // With length 150, a loop from 100 for 60 bytes ends at 150, not 160.
    if (record.loopEnd > record.length) record.loopEnd = record.length;
  }
}

}  // namespace veska
