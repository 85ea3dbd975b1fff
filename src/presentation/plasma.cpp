#include "platform/video.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

namespace {

// The wave tables repeat every 128 entries, so reducing an index modulo 1024 gives the same
// value for every index the plasma uses and keeps any other clock inside the table.
int16_t Wave(const int16_t* table, int index) {
  return table[static_cast<uint16_t>(index) % kWaveLast];
}

}  // namespace

void PlasmaPixel(uint16_t x, uint16_t y) {
  const int t = effectTime;
  const int w = Wave(cosineTable, x + t);
  const int colour = t + Wave(sineTable, t + w) + Wave(sineTable, y + t + w);
  uint8_t* frame = platform::FrameMemory();
  const uint16_t o = static_cast<uint16_t>(y * 2 * kScreenWidth + x);
  frame[o] = static_cast<uint8_t>(colour);
  frame[static_cast<uint16_t>(o + kScreenWidth + 1)] = static_cast<uint8_t>(frame[o] + 1);
}

void DrawPlasma() {
  for (uint16_t y = 0; y < kScreenHeight / 2; ++y) {
    for (uint16_t x = 0; x < kScreenWidth; ++x) PlasmaPixel(x, y);
  }
}

void DrawMaskedPlasma(bool inside) {
  for (uint16_t y = 0; y < kScreenHeight / 2; ++y) {
    for (uint16_t x = 0; x < kScreenWidth; ++x) {
      // The mask is the picture's even row 2y, where the pixel lands on the screen.
      if ((pictureBuffer[y * 2 * kScreenWidth + x] != 0) == inside) PlasmaPixel(x, y);
    }
  }
}

}  // namespace veska
