/*
 * Compares the scaled ARGB picture of a 320 by 200 palette frame with one worked out separately.
 * One test derives each pixel from the plain RGB conversion and the nearest-pixel formula, another
 * expects opaque black for a text mode. The last gives the converter the previous frame and a
 * buffer already showing it, then requires both the reported span of rows and the same picture as
 * a full repaint. That buffer must hold the previous frame at the same size, since rows outside
 * the span are left as they were.
 */
#include "host/frame_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A frame whose every pixel has a colour of its own position.
machine::FrameCapture PatternFrame() {
  machine::FrameCapture frame;
  frame.mode = 0x13;
  // Neighbours in a row differ by 7 and neighbours in a column by 2241, which is 193 modulo 256,
  // so a picture shifted by one pixel or one line does not match.
  for (int i = 0; i < 320 * 200; ++i) frame.frameMemory[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int c = 0; c < 256; ++c) {
    // The first component counts up and the second down, so no two palette entries are alike and a
    // wrong index gives a wrong colour.
    frame.palette[c * 3] = static_cast<uint8_t>(c);
    frame.palette[c * 3 + 1] = static_cast<uint8_t>(255 - c);
    frame.palette[c * 3 + 2] = static_cast<uint8_t>(c * 3);
  }
  return frame;
}

TEST(FrameImage, ScaledPicturesTakeTheNearestPixelAndKeepToTheirRows) {
  const machine::FrameCapture frame = PatternFrame();
  const host::RgbImage rgb = host::FrameToRgb(frame);
  struct Size {
    int width, height;
  };
  // The frame's own size, whole multiples, the window's 4:3 (lines repeated unevenly), smaller,
  // and a multiple too large to widen pixel by pixel.
  for (const Size size : {Size{320, 200}, Size{640, 400}, Size{960, 720}, Size{333, 250},
                          Size{100, 75}, Size{1600, 1200}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    // The three spare pixels at the end of each row catch writes that run past the width.
    const int pitch = size.width + 3;
    // Its top byte is 0x12, while converted pixels have 0xFF there, so no picture pixel can be
    // mistaken for an untouched one.
    constexpr uint32_t kUntouched = 0x12345678u;
    std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * size.height, kUntouched);
    host::FrameToArgbScaled(frame, pixels.data(), size.width, size.height, pitch);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const int source = (y * 200 / size.height) * 320 + x * 320 / size.width;
        const uint8_t* c = &rgb.rgb[static_cast<size_t>(source) * 3];
        const uint32_t want = 0xFF000000u | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
        ASSERT_EQ(pixels[static_cast<size_t>(y) * pitch + x], want) << x << ", " << y;
      }
      for (int x = size.width; x < pitch; ++x) {
        ASSERT_EQ(pixels[static_cast<size_t>(y) * pitch + x], kUntouched);
      }
    }
  }
}

TEST(FrameImage, TextModeShowsBlack) {
  machine::FrameCapture frame = PatternFrame();
  frame.mode = 3;
  // Filled with 1, which is not opaque black, so a pixel left unwritten fails.
  std::vector<uint32_t> pixels(640 * 400, 1);
  host::FrameToArgbScaled(frame, pixels.data(), 640, 400, 640);
  for (const uint32_t p : pixels) ASSERT_EQ(p, 0xFF000000u);
}

TEST(FrameImage, GivenTheFrameShownOnlyTheLinesThatChangedAreWritten) {
  const machine::FrameCapture before = PatternFrame();
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;  // each line of the frame on two or three rows
  std::vector<uint32_t> shown(kWidth * kHeight);
  host::FrameToArgbScaled(before, shown.data(), kWidth, kHeight, kWidth);

  struct Case {
    const char* what;
    void (*change)(machine::FrameCapture&);
    host::RowsWritten want;
  };
  // The wanted spans are half open, from the first row written to one past the last; {0, 0} means
  // that nothing was written.
  const Case cases[] = {
      {"nothing", [](machine::FrameCapture&) {}, {0, 0}},
      {"lines 10 and 12",
       [](machine::FrameCapture& f) {
         f.frameMemory[10 * 320 + 5] ^= 1;
         f.frameMemory[12 * 320 + 300] ^= 1;
       },
       {24, 32}},
      {"the last line",
       [](machine::FrameCapture& f) { f.frameMemory[199 * 320] ^= 1; },
       {478, 480}},
      {"one colour", [](machine::FrameCapture& f) { f.palette[7] ^= 1; }, {0, 480}},
      {"the mode", [](machine::FrameCapture& f) { f.mode = 3; }, {0, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine::FrameCapture after = before;
    c.change(after);
    // Starts as the old picture, so a changed row that the converter misses keeps old pixels and
    // fails the comparison with the full repaint.
    std::vector<uint32_t> pixels = shown;
    const host::RowsWritten written =
        host::FrameToArgbScaled(after, pixels.data(), kWidth, kHeight, kWidth, &before);
    EXPECT_EQ(written.first, c.want.first);
    EXPECT_EQ(written.end, c.want.end);
    // The picture is the new frame's whichever lines were written.
    std::vector<uint32_t> whole(kWidth * kHeight);
    host::FrameToArgbScaled(after, whole.data(), kWidth, kHeight, kWidth);
    EXPECT_EQ(pixels, whole);
  }
}

}  // namespace
