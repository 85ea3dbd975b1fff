#include "platform/video.h"
#include "player/player_state.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

namespace {

// One row's old right neighbours less the row number, shifted as the sum below is.
uint32_t rightTerms[kScreenWidth];

constexpr int kStepRun = 16;
static_assert(kScreenWidth % kStepRun == 0);

}  // namespace

void MeltFrame() {
  uint8_t* frame = platform::FrameMemory();
  // In place from the top left: the left neighbour is already new, the right one still old;
  // the first pixel's left and the last pixel's right neighbour are hidden bytes (65535 and
  // 64000).
  //
  // A pixel is bits 2..9 of its 16-bit sum, and the sum takes in the pixel just made, so each
  // pixel waits for the one before it. The wait is kept short by holding the sum's ten bits at
  // the top of a 32-bit word: there the word's overflow drops the higher bits and the next
  // sum is the next pixel's own terms, shifted alike, plus this word shifted right by two. The
  // bits the shift brings down below the ten never reach them (they stay under 2^22).
  uint32_t sum = static_cast<uint32_t>(frame[platform::kFrameMemoryBytes - 1]) << 24;
  uint8_t stepRow = row;
  uint32_t step = static_cast<uint32_t>(stepTable[stepRow > kLastLevel ? kLastLevel : stepRow])
                  << 22;
  for (uint16_t y = 0; y < kScreenHeight; ++y) {
    uint8_t* line = frame + y * kScreenWidth;
    // The old right neighbours, all read before the row is written.
    for (int x = 0; x < kScreenWidth; ++x) {
      rightTerms[x] = static_cast<uint32_t>(line[x + 1] - y) << 22;
    }
    for (int x = 0; x < kScreenWidth; x += kStepRun) {
      // The song position moves while the frame is drawn: the step follows it, looked at
      // every few pixels (when the interrupt comes against the drawing is chance anyway).
      const uint8_t currentRow = row;
      if (currentRow != stepRow) {
        stepRow = currentRow;
        step = static_cast<uint32_t>(stepTable[stepRow > kLastLevel ? kLastLevel : stepRow]) << 22;
      }
      for (int i = x; i < x + kStepRun; ++i) {
        sum = step + rightTerms[i] + (sum >> 2);
        line[i] = static_cast<uint8_t>(sum >> 24);
      }
    }
  }
}

}  // namespace veska
