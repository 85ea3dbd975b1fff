// What the monitor shows for a captured frame: mode 13h pixels through the DAC, or a black
// screen in text mode (the presentation draws nothing there).
#pragma once
#include <cstdint>

#include "host/rgb_image.h"
#include "machine/machine.h"

namespace host {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

RgbImage FrameToRgb(const machine::FrameCapture& frame);

// Whether two frames show the same picture (in text mode both are black, whatever the memory
// holds).
bool SamePicture(const machine::FrameCapture& a, const machine::FrameCapture& b);

// Rows [first, end) of a picture; empty when first == end.
struct RowsWritten {
  int first = 0;
  int end = 0;
};
// The frame as 32-bit 0xAARRGGBB pixels enlarged to width x height with nearest-neighbour
// pixels, each row pitch pixels after the one before: the picture as a window shows it, for
// renderers that would otherwise stretch it pixel by pixel on the CPU. Given the frame the
// pixels show now (shownBefore), only the lines that differ from it are written: most of a frame
// is usually as it was.
RowsWritten FrameToArgbScaled(const machine::FrameCapture& frame, uint32_t* pixels, int width,
                              int height, int pitch,
                              const machine::FrameCapture* shownBefore = nullptr);

}  // namespace host
