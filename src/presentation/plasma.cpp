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

// One plasma pixel into the frame memory at frame (fetched once per frame by the callers below).
inline void PlotPlasma(uint8_t* frame, uint16_t x, uint16_t y) {
  const int t = effectTime;
  const int w = Wave(cosineTable, x + t);
  const int colour = t + Wave(sineTable, t + w) + Wave(sineTable, y + t + w);
  const uint16_t o = static_cast<uint16_t>(y * 2 * kScreenWidth + x);
  frame[o] = static_cast<uint8_t>(colour);
  frame[static_cast<uint16_t>(o + kScreenWidth + 1)] = static_cast<uint8_t>(frame[o] + 1);
}

// The terms of a plasma pixel that depend on its column alone, for one frame (the clock stands
// still while a frame is drawn): PlotPlasma's colour is t + columnBase[x] + the wave at
// y + columnShift[x].
struct PlasmaColumns {
  int columnBase[kScreenWidth];
  int columnShift[kScreenWidth];

  PlasmaColumns() {
    const int t = effectTime;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int w = Wave(cosineTable, x + t);
      columnBase[x] = t + Wave(sineTable, t + w);
      columnShift[x] = t + w;
    }
  }

  void Plot(uint8_t* frame, uint16_t x, uint16_t y) const {
    const int colour = columnBase[x] + Wave(sineTable, y + columnShift[x]);
    const uint16_t o = static_cast<uint16_t>(y * 2 * kScreenWidth + x);
    frame[o] = static_cast<uint8_t>(colour);
    frame[static_cast<uint16_t>(o + kScreenWidth + 1)] = static_cast<uint8_t>(frame[o] + 1);
  }
};

}  // namespace

void PlasmaPixel(uint16_t x, uint16_t y) {
  PlotPlasma(platform::FrameMemory(), x, y);
}

void DrawPlasma() {
  uint8_t* frame = platform::FrameMemory();
  const PlasmaColumns columns;
  for (uint16_t y = 0; y < kScreenHeight / 2; ++y) {
    for (uint16_t x = 0; x < kScreenWidth; ++x) columns.Plot(frame, x, y);
  }
}

void DrawMaskedPlasma(bool inside) {
  uint8_t* frame = platform::FrameMemory();
  const PlasmaColumns columns;
  for (uint16_t y = 0; y < kScreenHeight / 2; ++y) {
    for (uint16_t x = 0; x < kScreenWidth; ++x) {
      // The mask is the picture's even row 2y, where the pixel lands on the screen.
      if ((pictureBuffer[y * 2 * kScreenWidth + x] != 0) == inside) columns.Plot(frame, x, y);
    }
  }
}

}  // namespace veska
