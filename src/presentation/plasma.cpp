#include <cstring>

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

// One plasma pixel into the frame memory at frame.
inline void PlotPlasma(uint8_t* frame, uint16_t x, uint16_t y) {
  const int t = effectTime;
  const int w = Wave(cosineTable, x + t);
  const int colour = t + Wave(sineTable, t + w) + Wave(sineTable, y + t + w);
  const uint16_t o = static_cast<uint16_t>(y * 2 * kScreenWidth + x);
  frame[o] = static_cast<uint8_t>(colour);
  frame[static_cast<uint16_t>(o + kScreenWidth + 1)] = static_cast<uint8_t>(frame[o] + 1);
}

constexpr uint16_t kPlasmaRows = kScreenHeight / 2;
constexpr int kWavePeriod = 128;

// A plasma pixel's colour is t + (the sine at t + w) + (the sine at y + t + w), w the cosine at
// x + t, everything modulo 256 once it is a colour. It depends on the clock and the wave tables
// alone, and the clock moves only with the song row, so the colours of all 100 rows are worked
// out when the clock has moved and kept for the frames that follow.
uint8_t plasmaColours[kPlasmaRows][kScreenWidth];
int32_t plasmaColoursTime = -1;  // the clock they were worked out for; -1: none

// The sine table again as bytes, modulo 1024 and running on for one screen's rows past its
// end, so that row y of a column is simply the byte y further on from where the column starts.
uint8_t sineBytes[kWaveLast + kPlasmaRows];
uint8_t columnBase[kScreenWidth];
uint16_t columnStart[kScreenWidth];

void WorkOutColours() {
  const int t = effectTime;
  for (int i = 0; i < kWaveLast + kPlasmaRows; ++i) {
    sineBytes[i] = static_cast<uint8_t>(sineTable[i % kWaveLast]);
  }
  for (int x = 0; x < kScreenWidth; ++x) {
    const int w = Wave(cosineTable, x + t);
    columnBase[x] = static_cast<uint8_t>(t + Wave(sineTable, t + w));
    columnStart[x] = static_cast<uint16_t>(t + w) % kWaveLast;
  }
  // The wave tables repeat every 128 entries, so column x + 128 is normally column x again;
  // then each row is made for its first 128 columns and copied on from there.
  int madeColumns = kWavePeriod;
  for (int x = kWavePeriod; x < kScreenWidth; ++x) {
    if (columnBase[x] != columnBase[x - kWavePeriod] ||
        columnStart[x] != columnStart[x - kWavePeriod]) {
      madeColumns = kScreenWidth;
    }
  }
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    uint8_t* colours = plasmaColours[y];
    for (int x = 0; x < madeColumns; ++x) {
      colours[x] = static_cast<uint8_t>(columnBase[x] + sineBytes[columnStart[x] + y]);
    }
    for (int x = madeColumns; x < kScreenWidth; x += kWavePeriod) {
      const int run = kScreenWidth - x < kWavePeriod ? kScreenWidth - x : kWavePeriod;
      std::memcpy(colours + x, colours + x - kWavePeriod, run);
    }
  }
  plasmaColoursTime = t;
}

void UpdateColours() {
  if (plasmaColoursTime != effectTime) WorkOutColours();
}

}  // namespace

void ForgetPlasmaColours() {
  plasmaColoursTime = -1;
}

void PlasmaPixel(uint16_t x, uint16_t y) {
  PlotPlasma(platform::FrameMemory(), x, y);
}

// Row 2y gets the colours, row 2y + 1 the colours + 1 from column 1 on. The last column's
// companion lands on column 0 two rows down, where the next row's first pixel replaces it; the
// last row's lands on the first hidden byte, 64000.
void DrawPlasma() {
  uint8_t* frame = platform::FrameMemory();
  UpdateColours();
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    const uint8_t* colours = plasmaColours[y];
    uint8_t* even = frame + y * 2 * kScreenWidth;
    std::memcpy(even, colours, kScreenWidth);
    uint8_t* below = even + kScreenWidth + 1;
    for (int x = 0; x < kScreenWidth - 1; ++x) below[x] = static_cast<uint8_t>(colours[x] + 1);
  }
  frame[kPictureBytes] = static_cast<uint8_t>(plasmaColours[kPlasmaRows - 1][kScreenWidth - 1] + 1);
}

void DrawMaskedPlasma(bool inside) {
  uint8_t* frame = platform::FrameMemory();
  UpdateColours();
  // The mask is the picture's even row 2y, where the pixel lands on the screen. A clear
  // picture pixel (0) is drawn on when outside.
  const uint8_t drawnWhenClear = inside ? 0 : 0xFF;
  for (uint16_t y = 0; y < kPlasmaRows; ++y) {
    const uint8_t* colours = plasmaColours[y];
    const uint8_t* mask = pictureBuffer + y * 2 * kScreenWidth;
    uint8_t* even = frame + y * 2 * kScreenWidth;
    // Every byte is stored, the old one where the mask says no, so that the compiler can do
    // sixteen at a time.
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t drawn = mask[x] == 0 ? drawnWhenClear : static_cast<uint8_t>(~drawnWhenClear);
      even[x] = static_cast<uint8_t>((colours[x] & drawn) | (even[x] & ~drawn));
    }
    uint8_t* below = even + kScreenWidth + 1;
    for (int x = 0; x < kScreenWidth - 1; ++x) {
      const uint8_t drawn = mask[x] == 0 ? drawnWhenClear : static_cast<uint8_t>(~drawnWhenClear);
      const uint8_t colour = static_cast<uint8_t>(colours[x] + 1);
      below[x] = static_cast<uint8_t>((colour & drawn) | (below[x] & ~drawn));
    }
    // The last column's companion, two rows down at column 0, before the next row draws there.
    if ((mask[kScreenWidth - 1] != 0) == inside) {
      below[kScreenWidth - 1] = static_cast<uint8_t>(colours[kScreenWidth - 1] + 1);
    }
  }
}

}  // namespace veska
