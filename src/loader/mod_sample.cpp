// UploadModSample: one MOD sample's signed data into card memory, with its loop or end bytes.
#include "gus/gus.h"
#include "loader/load_mod.h"
#include "loader/loader_buffers.h"
#include "player/player_state.h"

namespace veska {

void UploadModSample(uint16_t instrument) {
  Instrument& record = instruments[instrument];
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

}  // namespace veska
