/*
 * Turns captured 320 x 200 palette frames into RGB or scaled ARGB pixels, and compares frames by
 * what is visible. Scaling builds a 256-entry colour table once, then walks the output rows from
 * top to bottom, mapping each to a source line. A row is looked up pixel by pixel, copied from the
 * row above or left alone, and the span of touched rows is returned so that a caller can limit its
 * update to it.
 */
#include "host/frame_image.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace host {

namespace {

constexpr uint8_t kMode13h = 0x13;

// One line of the frame, each pixel Times wide (a whole scale, the window's usual case).
template <int Times>
void WidenLine(const uint8_t* line, const uint32_t* lookup, uint32_t* out) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const uint32_t pixel = lookup[line[x]];
    for (int i = 0; i < Times; ++i) out[x * Times + i] = pixel;
  }
}

using WidenFunction = void (*)(const uint8_t* line, const uint32_t* lookup, uint32_t* out);
// By the scale; none for 0, not a whole scale.
constexpr WidenFunction kWidenLines[] = {nullptr, WidenLine<1>, WidenLine<2>, WidenLine<3>,
                                         WidenLine<4>};

}  // namespace

RgbImage FrameToRgb(const machine::FrameCapture& frame) {
  RgbImage image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  // Filled with zeros first, so any mode other than 13h returns a black picture of the full size.
  image.rgb.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3, 0);
  if (frame.mode != kMode13h) return image;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    const uint8_t* colour = &frame.palette[frame.frameMemory[i] * 3];
    std::copy_n(colour, 3, &image.rgb[static_cast<size_t>(i) * 3]);
  }
  return image;
}

RowsWritten FrameToArgbScaled(const machine::FrameCapture& frame, uint32_t* pixels, int width,
                              int height, int pitch, const machine::FrameCapture* shownBefore) {
  if (width <= 0 || height <= 0) return {};
  const auto row = [&](int y) { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; };
  // Lines that have not changed since shownBefore are left as they are; a new palette or mode
  // changes them all.
  const bool sameColours = shownBefore != nullptr && shownBefore->mode == frame.mode &&
                           (frame.mode != kMode13h || shownBefore->palette == frame.palette);
  // Compares palette indexes, which is enough only because sameColours has already ruled out a new
  // palette. Outside mode 13h both pictures are black, so no memory needs comparing.
  const auto unchanged = [&](int source) {
    if (!sameColours) return false;
    if (frame.mode != kMode13h) return true;
    const size_t at = static_cast<size_t>(source) * kScreenWidth;
    return std::equal(&frame.frameMemory[at], &frame.frameMemory[at] + kScreenWidth,
                      &shownBefore->frameMemory[at]);
  };
  // Starts inside out (first at height) so that the first min() takes whatever row is written.
  // Setting end to y + 1 relies on rows being visited in rising order. The span may include
  // unchanged rows between written ones.
  RowsWritten written{height, 0};
  const auto wrote = [&](int y) {
    written.first = std::min(written.first, y);
    written.end = y + 1;
  };
  uint32_t lookup[256];
  for (int c = 0; c < 256; ++c) {
    lookup[c] = 0xFF000000u | (uint32_t{frame.palette[c * 3]} << 16) |
                (uint32_t{frame.palette[c * 3 + 1]} << 8) | frame.palette[c * 3 + 2];
  }
  // A whole scale up to 4 widens each pixel; any other width takes each column's nearest pixel.
  const int times =
      width % kScreenWidth == 0 && width <= 4 * kScreenWidth ? width / kScreenWidth : 0;
  // Width 640 gives times 2 and WidenLine<2>. Width 800 (not a multiple of 320) and 1600 (scale 5)
  // both give 0, a null pointer, and use the column table.
  const WidenFunction widen = kWidenLines[times];
  std::vector<uint16_t> column(times == 0 ? static_cast<size_t>(width) : 0);
  for (std::size_t x = 0; x < column.size(); ++x) {
    // At width 800 the last x, 799, maps to 799 * 320 / 800 = 319, so the index stays inside the
    // line.
    column[x] = static_cast<uint16_t>(x * kScreenWidth / static_cast<std::size_t>(width));
  }
  int previousSource = -1;
  bool previousWritten = false;
  for (int y = 0; y < height; ++y) {
    const int source = static_cast<int>(int64_t{y} * kScreenHeight / height);
    if (source == previousSource) {
      // A repeated line is a copy of the one above.
      if (previousWritten) {
        std::copy_n(row(y - 1), width, row(y));
        wrote(y);
      }
      continue;
    }
    previousSource = source;
    previousWritten = !unchanged(source);
    if (!previousWritten) continue;
    wrote(y);
    uint32_t* out = row(y);
    if (frame.mode != kMode13h) {
      std::fill_n(out, width, 0xFF000000u);
      continue;
    }
    const uint8_t* line = &frame.frameMemory[static_cast<size_t>(source) * kScreenWidth];
    if (widen != nullptr) {
      widen(line, lookup, out);
    } else {
      for (int x = 0; x < width; ++x) out[x] = lookup[line[column[static_cast<size_t>(x)]]];
    }
  }
  // Every written row sets end to 1 or more, so 0 means that nothing was written; the span then
  // becomes the empty [0, 0).
  if (written.end == 0) written.first = 0;
  return written;
}

bool SamePicture(const machine::FrameCapture& a, const machine::FrameCapture& b) {
  if (a.mode != b.mode) return false;
  if (a.mode != 0x13) return true;
  // Only the 64000 bytes on screen count; a difference past them does not make another picture.
  constexpr std::size_t kShown = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
  return a.palette == b.palette &&
         std::equal(a.frameMemory.begin(), a.frameMemory.begin() + kShown, b.frameMemory.begin());
}

}  // namespace host
