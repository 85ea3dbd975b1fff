// The presentation's lookup tables, picture buffer and effect clock, built at start-up and read
// by the screen effects.
#pragma once
#include <cstdint>

#include "presentation/display.h"

namespace veska {

constexpr uint16_t kLastLevel = 200;  // highest index of stepTable and centreTable
constexpr uint16_t kWaveLast = 1024;  // highest index of sineTable and cosineTable

// Entry i = 12800 div i: ZoomBlend's sampling step in 1/128 pixel, MeltFrame's addend.
// Entry 0 repeats entry 1, so that level 0 and row 0 behave like level 1 and row 1.
extern uint16_t stepTable[kLastLevel + 1];
// Left margin that centres a line of about 3.2 * i pixels; 0 from entry 100 on. Entry 0 is 160
// (the formula at i = 0).
extern uint8_t centreTable[kLastLevel + 1];
// 32 * sin and 32 * cos of 2i * pi / 128, rounded: eight periods and one more entry.
extern int16_t sineTable[kWaveLast + 1];
extern int16_t cosineTable[kWaveLast + 1];

// The current picture, one 64000-byte heap block from start-up to shutdown.
extern uint8_t* pictureBuffer;
// The clock the phase script hands to the effects.
extern uint16_t effectTime;

void FillStepTable();
void FillCentreTable();
void FillWaveTables();

}  // namespace veska
