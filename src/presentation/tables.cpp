// The lookup tables, the picture buffer and the effect clock.
#include "presentation/tables.h"

#include <cmath>
#include <numbers>

#include "presentation/screen_effects.h"

namespace veska {

uint16_t stepTable[kLastLevel + 1];
uint8_t centreTable[kLastLevel + 1];
int16_t sineTable[kWaveLast + 1];
int16_t cosineTable[kWaveLast + 1];
uint8_t* pictureBuffer;
uint16_t effectTime;

void FillStepTable() {
  for (uint16_t i = 1; i <= kLastLevel; ++i) stepTable[i] = static_cast<uint16_t>(12800 / i);
  // Level 0 occurs (row 0 of the zoom-in, row 63 of the zoom-out, row 0 in the melt); a step of
  // 0 would never end the zoom's sampling loops, so it takes the smallest picture there is.
  stepTable[0] = stepTable[1];
}

void FillCentreTable() {
  for (uint16_t i = 0; i <= 100; ++i) {
    const uint16_t product = static_cast<uint16_t>(409 * i);
    centreTable[i] = static_cast<uint8_t>(160 - (product >> 8));
  }
  for (uint16_t i = 100; i <= kLastLevel; ++i) centreTable[i] = 0;
}

void FillWaveTables() {
  for (uint16_t i = 0; i <= kWaveLast; ++i) {
    const double angle = static_cast<double>(2 * i) * std::numbers::pi / 128;
    sineTable[i] = static_cast<int16_t>(std::lround(32 * std::sin(angle)));
    cosineTable[i] = static_cast<int16_t>(std::lround(32 * std::cos(angle)));
  }
  ForgetPlasmaColours();
}

}  // namespace veska
