#include "platform/video.h"
#include "player/player_state.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

void MeltFrame() {
  uint8_t* frame = platform::FrameMemory();
  for (uint16_t y = 0; y < kScreenHeight; ++y) {
    for (uint16_t x = 0; x < kScreenWidth; ++x) {
      const uint16_t o = static_cast<uint16_t>(y * kScreenWidth + x);
      // The song position moves while the frame is drawn: the step follows it pixel by pixel.
      uint8_t currentRow = row;
      if (currentRow > kLastLevel) currentRow = kLastLevel;
      const uint16_t d = stepTable[currentRow];
      // In place from the top left: the left neighbour is already new, the right one still old;
      // the first pixel's left and the last pixel's right neighbour are hidden bytes.
      const uint16_t sum = static_cast<uint16_t>(d + frame[static_cast<uint16_t>(o + 1)] +
                                                 frame[static_cast<uint16_t>(o - 1)] - y);
      frame[o] = static_cast<uint8_t>(sum >> 2);
    }
  }
}

}  // namespace veska
