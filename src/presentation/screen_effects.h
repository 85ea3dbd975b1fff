// The screen effects: one call draws one frame straight into the VGA frame memory, reading back
// what earlier frames left there. Every frame-memory offset is unsigned 16-bit and wraps inside
// the 65536-byte window; offsets 64000..65535 are not shown but keep what is written there.
#pragma once
#include <cstdint>

#include "presentation/display.h"

namespace veska {

constexpr uint16_t kLineBytes = 640;  // the longest line a zoom level of 1..200 gives

// ZoomBlend's output line. The 320 bytes after it are never written and stay 0, so that a copy
// from any offset CopyLine accepts stays inside this array.
extern uint8_t lineBuffer[kLineBytes + kScreenWidth];

// The picture at level/100 of its width, blended with the screen, centred and shifted up by
// 2 * effectTime rows. Levels above 200 are taken as 200.
void ZoomBlend(uint16_t level);
// Copies 320 bytes of lineBuffer from sourceOffset (0 when above 640) to the screen, starting
// one row below destRow at destColumn.
void CopyLine(uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset);

// One plasma pixel at even screen row 2y, and its colour + 1 one row lower and one column on.
void PlasmaPixel(uint16_t x, uint16_t y);
void DrawPlasma();
// The plasma keeps its colours while the clock stands still; the wave tables' filling calls
// this so that new tables are never drawn with the old colours.
void ForgetPlasmaColours();
// The plasma only where the picture's even rows are non-zero (inside) or zero (outside).
void DrawMaskedPlasma(bool inside);
// The picture's non-zero pixels over the screen.
void OverlayPicture();
// In-place smoothing fade: each pixel becomes a quarter of its neighbours' sum plus the step of
// the current row.
void MeltFrame();

}  // namespace veska
