// ReadS3mInstruments: the 80-byte instrument headers, read straight into the records.
#include <cstring>

#include "loader/load_s3m.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

namespace {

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

}  // namespace

void ReadS3mInstruments() {
  std::memset(instruments, 0, sizeof instruments);
  std::memset(sampleAddress, 0, sizeof sampleAddress);
  const uint16_t insNum = static_cast<uint16_t>(instrumentCount);
  const uint16_t last = insNum < 99 ? insNum : 99;
  for (uint16_t i = 1; i <= last; ++i) {
    Instrument& record = instruments[i];
    platform::FileSeek(moduleFile, uint32_t{instrumentPointers[i - 1]} * 16);
    platform::FileRead(moduleFile, &record, sizeof record);

    const uint32_t paragraph = uint32_t{record.dataPointer[0]} << 16 |
                               uint32_t{record.dataPointer[1]} |
                               uint32_t{record.dataPointer[2]} << 8;
    record.sampleOffset = paragraph * 16;
    if (record.flags & 1) record.loopOn = 1;
    if (record.loopStart == record.loopEnd) record.loopOn = 0;
    if (record.sampleType != 1) {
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

}  // namespace veska
