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
}  // namespace

RgbImage FrameToRgb(const machine::FrameCapture& frame) {
  RgbImage image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.rgb.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3, 0);
  if (frame.mode != kMode13h) return image;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    const uint8_t* colour = &frame.palette[frame.frameMemory[i] * 3];
    std::copy_n(colour, 3, &image.rgb[static_cast<size_t>(i) * 3]);
  }
  return image;
}

void FrameToArgb(const machine::FrameCapture& frame, uint32_t* pixels) {
  FrameToArgbScaled(frame, pixels, kScreenWidth, kScreenHeight, kScreenWidth);
}

void FrameToArgbScaled(const machine::FrameCapture& frame, uint32_t* pixels, int width, int height,
                       int pitch) {
  if (width <= 0 || height <= 0) return;
  const auto row = [&](int y) { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; };
  if (frame.mode != kMode13h) {
    for (int y = 0; y < height; ++y) std::fill_n(row(y), width, 0xFF000000u);
    return;
  }
  uint32_t lookup[256];
  for (int c = 0; c < 256; ++c) {
    lookup[c] = 0xFF000000u | (uint32_t{frame.palette[c * 3]} << 16) |
                (uint32_t{frame.palette[c * 3 + 1]} << 8) | frame.palette[c * 3 + 2];
  }
  std::vector<uint16_t> column(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    column[static_cast<size_t>(x)] = static_cast<uint16_t>(int64_t{x} * kScreenWidth / width);
  }
  int previousSource = -1;
  for (int y = 0; y < height; ++y) {
    const int source = static_cast<int>(int64_t{y} * kScreenHeight / height);
    if (source == previousSource) {
      // A repeated line is a copy of the one above.
      std::copy_n(row(y - 1), width, row(y));
      continue;
    }
    previousSource = source;
    const uint8_t* line = &frame.frameMemory[static_cast<size_t>(source) * kScreenWidth];
    uint32_t* out = row(y);
    switch (width == kScreenWidth * (width / kScreenWidth) ? width / kScreenWidth : 0) {
      case 1:
        WidenLine<1>(line, lookup, out);
        break;
      case 2:
        WidenLine<2>(line, lookup, out);
        break;
      case 3:
        WidenLine<3>(line, lookup, out);
        break;
      case 4:
        WidenLine<4>(line, lookup, out);
        break;
      default:
        for (int x = 0; x < width; ++x) out[x] = lookup[line[column[static_cast<size_t>(x)]]];
    }
  }
}

}  // namespace host
