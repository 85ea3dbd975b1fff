#include <cstring>

#include "platform/video.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {

uint8_t lineBuffer[kLineBytes + kScreenWidth];

namespace {

constexpr uint32_t kWindowBytes = platform::kFrameMemoryBytes;

// The sampling step is the same for every line of a frame, and so are the line's length and
// the picture column behind each of its pixels: worked out once a frame.
uint16_t sampleColumn[kLineBytes];
// One line's picture pixels.
uint8_t lineSamples[kLineBytes];

// Copies count bytes to the frame memory from offset dest on, wrapping at the window's end.
void CopyToWindow(uint8_t* frame, uint16_t dest, const uint8_t* from, uint16_t count) {
  if (dest + count <= kWindowBytes) {
    std::memcpy(frame + dest, from, count);
    return;
  }
  for (uint16_t k = 0; k < count; ++k) frame[static_cast<uint16_t>(dest + k)] = from[k];
}

void CopyLineInto(uint8_t* frame, uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset) {
  if (sourceOffset > kLineBytes) sourceOffset = 0;
  const uint16_t dest = static_cast<uint16_t>((destRow + 1) * kScreenWidth + destColumn);
  CopyToWindow(frame, dest, lineBuffer + sourceOffset, kScreenWidth);
}

// lineBuffer[i] := (screen byte at rowStart + i + picture sample i) / 2 for first <= i < end.
void BlendLine(const uint8_t* frame, uint16_t rowStart, uint16_t first, uint16_t end) {
  if (rowStart + end <= kWindowBytes) {
    const uint8_t* screen = frame + rowStart;
    for (uint16_t i = first; i < end; ++i) {
      lineBuffer[i] = static_cast<uint8_t>((screen[i] + lineSamples[i]) >> 1);
    }
    return;
  }
  // A row above the screen whose offset wrapped to the window's end.
  for (uint16_t i = first; i < end; ++i) {
    const uint8_t s = frame[static_cast<uint16_t>(rowStart + i)];
    lineBuffer[i] = static_cast<uint8_t>((s + lineSamples[i]) >> 1);
  }
}

}  // namespace

void CopyLine(uint16_t destRow, uint16_t destColumn, uint16_t sourceOffset) {
  CopyLineInto(platform::FrameMemory(), destRow, destColumn, sourceOffset);
}

void ZoomBlend(uint16_t level) {
  if (level > kLastLevel) level = kLastLevel;
  uint8_t* frame = platform::FrameMemory();
  std::memset(lineBuffer, 0, kScreenWidth);
  const uint16_t step = stepTable[level];
  const uint8_t margin = centreTable[level];
  const uint16_t shift = static_cast<uint16_t>(2 * effectTime);
  // Every line has as many pixels as steps fit in the screen's width (at most 640 for the
  // smallest step, 64); pixel i samples picture column (i * step) / 128.
  uint16_t pixels = 0;
  for (uint16_t u = 0; (u >> 7) < kScreenWidth; u = static_cast<uint16_t>(u + step)) {
    sampleColumn[pixels++] = static_cast<uint16_t>(u >> 7);
  }
  // The copies take 320 bytes from these offsets; short lines wrap to large values, which
  // CopyLine takes as 0.
  const uint16_t firstOffset = static_cast<uint16_t>(pixels - 318) >> 2;
  const uint16_t secondOffset = static_cast<uint16_t>(pixels - 320) >> 2;
  // The pixels a copied line needs: what the two copies take, or the whole line when it is
  // shorter than the screen (the copies then start at 0).
  const uint16_t copiedFirst = secondOffset > kLineBytes ? 0 : secondOffset;
  const uint16_t copiedEnd = pixels < kScreenWidth ? pixels : firstOffset + kScreenWidth;
  uint16_t v = 0;
  uint16_t count = 0;
  int sampledRow = -1;  // the picture row in lineSamples
  while ((v >> 7) < 199) {
    // The screen row just above where this line lands; rows above the screen wrap to large
    // values and are skipped.
    const uint16_t blendRow = static_cast<uint16_t>(count - shift);
    const uint16_t nextRow = static_cast<uint16_t>(count + 1 - shift);
    const uint16_t nextV = static_cast<uint16_t>(v + step);
    const bool copied = blendRow < 199 || nextRow < 199;
    // A line that reaches no screen row is overwritten by the next before anyone reads it, and
    // so are the pixels the copies leave out; only the last line, which stays in lineBuffer,
    // is made whole.
    const bool lastLine = (nextV >> 7) >= 199;
    if (copied || lastLine) {
      const uint16_t first = lastLine ? 0 : copiedFirst;
      const uint16_t end = lastLine ? pixels : copiedEnd;
      // Lines less than 128 / step apart share a picture row: its samples are kept.
      if ((v >> 7) != sampledRow || lastLine) {
        sampledRow = v >> 7;
        const uint8_t* source = pictureBuffer + sampledRow * kScreenWidth;
        for (uint16_t i = first; i < end; ++i) lineSamples[i] = source[sampleColumn[i]];
      }
      BlendLine(frame, static_cast<uint16_t>(blendRow * kScreenWidth), first, end);
    }
    if (blendRow < 199) CopyLineInto(frame, blendRow, margin, firstOffset);
    if (nextRow < 199) CopyLineInto(frame, nextRow, margin, secondOffset);
    count = static_cast<uint16_t>(count + 2);
    v = nextV;
  }
}

}  // namespace veska
