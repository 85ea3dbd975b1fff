// The display mode and the PCX pictures: 320 x 200, 8 bits a pixel, 256-colour palette at the
// end of the file.
#pragma once
#include <cstdint>

#include "presentation/display.h"

namespace veska {

constexpr uint16_t kPcxHeaderBytes = 128;

// The last file's header, read but not examined.
extern uint8_t pcxHeader[kPcxHeaderBytes];
// The last picture's palette as 6-bit DAC values.
extern uint8_t palette[kPaletteBytes];

// BIOS set mode: 0x13 (320 x 200 x 256) or 3 (80 x 25 text); clears the screen.
void SetVideoMode(uint8_t mode);

// Decodes the named picture into the 64000-byte destination and sends its palette to the DAC.
// Any I/O failure ends the program with the run-time error report.
void LoadPcx(const char* fileName, uint8_t* destination);

}  // namespace veska
