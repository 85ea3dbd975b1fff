#include "host/frame_image.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t kMode13h = 0x13;
}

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
  if (frame.mode != kMode13h) {
    std::fill_n(pixels, kScreenWidth * kScreenHeight, 0xFF000000u);
    return;
  }
  uint32_t lookup[256];
  for (int c = 0; c < 256; ++c) {
    lookup[c] = 0xFF000000u | (uint32_t{frame.palette[c * 3]} << 16) |
                (uint32_t{frame.palette[c * 3 + 1]} << 8) | frame.palette[c * 3 + 2];
  }
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) pixels[i] = lookup[frame.frameMemory[i]];
}

}  // namespace host
