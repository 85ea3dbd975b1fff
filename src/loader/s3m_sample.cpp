// UploadS3mSample: one instrument's unsigned sample data into card memory, signed on the way.
#include "gus/gus.h"
#include "loader/load_s3m.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

void UploadS3mSample(uint16_t instrument) {
  Instrument& record = instruments[instrument];
  platform::FileSeek(moduleFile, record.sampleOffset);
  const uint32_t a = cardMemoryNext;
  record.sampleOffset = a;
  sampleAddress[instrument] = a;

  if (static_cast<int32_t>(record.length) <= 0) {
    GusPoke(a, 0);
    GusPoke(a + 1, 0);
    GusPoke(a + 2, 0);
    cardMemoryNext = a + 2;
    return;
  }
  if (record.flags & kS3mSample16Bit) {
    UploadSampleHighBytes(record.length, 0x80);
  } else {
    UploadSampleData(record.length, 0x80);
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

}  // namespace veska
