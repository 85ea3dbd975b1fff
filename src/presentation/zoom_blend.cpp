#include <cstring>

#include "platform/video.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

uint8_t lineBuffer[kLineBytes + kScreenWidth];

void CopyLine(uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset) {
  if (sourceOffset > kLineBytes) sourceOffset = 0;
  uint8_t* frame = platform::FrameMemory();
  const uint16_t dest = static_cast<uint16_t>((destRow + 1) * kScreenWidth + destColumn);
  for (uint16_t k = 0; k < kScreenWidth; ++k) {
    frame[static_cast<uint16_t>(dest + k)] = lineBuffer[sourceOffset + k];
  }
}

void ZoomBlend(uint16_t level) {
  if (level > kLastLevel) level = kLastLevel;
  const uint8_t* frame = platform::FrameMemory();
  std::memset(lineBuffer, 0, kScreenWidth);
  const uint16_t step = stepTable[level];
  const uint8_t margin = centreTable[level];
  const uint16_t shift = static_cast<uint16_t>(2 * effectTime);
  uint16_t u = 0;
  uint16_t v = 0;
  uint16_t count = 0;
  uint16_t i = 0;
  while ((v >> 7) < 199) {
    // The screen row just above where this line lands; rows above the screen wrap to large
    // values and are skipped below, but their pixels are still made.
    const uint16_t blendRow = static_cast<uint16_t>(count - shift);
    const uint8_t* source = pictureBuffer + (v >> 7) * kScreenWidth;
    while ((u >> 7) < kScreenWidth) {
      const uint8_t s = frame[static_cast<uint16_t>(blendRow * kScreenWidth + i)];
      const uint8_t p = source[u >> 7];
      lineBuffer[i] = static_cast<uint8_t>((s + p) >> 1);
      u = static_cast<uint16_t>(u + step);
      ++i;
    }
    if (blendRow < 199) {
      CopyLine(blendRow, margin, static_cast<uint16_t>(i - 318) >> 2);
    }
    const uint16_t nextRow = static_cast<uint16_t>(count + 1 - shift);
    if (nextRow < 199) {
      CopyLine(nextRow, margin, static_cast<uint16_t>(i - 320) >> 2);
    }
    i = 0;
    u = 0;
    count = static_cast<uint16_t>(count + 2);
    v = static_cast<uint16_t>(v + step);
  }
}

}  // namespace veska
