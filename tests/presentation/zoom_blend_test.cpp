#include <gtest/gtest.h>

#include <cstring>

#include "bound_machine.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;

constexpr uint8_t kUntouched = 255;  // no blend of the test picture can make this value

class ZoomBlendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillStepTable();
    FillCentreTable();
    pictureBuffer = picture_;
    // 2..151, varying along both axes, so every blended pixel is non-zero and below 255.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        picture_[y * 320 + x] = static_cast<uint8_t>(2 + (x * 7 + y * 3) % 150);
    }
    std::memset(lineBuffer + 320, kUntouched, 320);
  }
  void TearDown() override { pictureBuffer = nullptr; }

  // Pixels the last line got: the leading written part of lineBuffer.
  static int LinePixels() {
    int i = 0;
    while (i < kLineBytes && lineBuffer[i] != 0 && lineBuffer[i] != kUntouched) ++i;
    return i;
  }

  BoundMachine machine_;
  uint8_t picture_[kPictureBytes];
};

// The last source line's two copies land on screen rows lastRow and lastRow + 1, from the
// margin on, taken from lineBuffer at the two source offsets.
TEST_F(ZoomBlendTest, LineLengthMarginAndSourceOffsets) {
  struct Case {
    uint16_t level;
    uint16_t time;
    int pixels;
    int margin;
    int lastRow;
    int firstOffset;
    int secondOffset;
  };
  for (const Case& c : {Case{100, 100, 320, 0, 197, 0, 0}, Case{126, 160, 406, 0, 185, 22, 21},
                        Case{2, 0, 7, 157, 7, 0, 0}, Case{0, 0, 4, 160, 3, 0, 0}}) {
    SCOPED_TRACE(c.level);
    machine_.FillFrame(0);
    effectTime = c.time;
    ZoomBlend(c.level);
    EXPECT_EQ(LinePixels(), c.pixels);
    const uint8_t* frame = machine_.Frame();
    for (int k = 0; k < 320; ++k) {
      ASSERT_EQ(frame[c.lastRow * 320 + c.margin + k], lineBuffer[c.firstOffset + k]) << k;
      ASSERT_EQ(frame[(c.lastRow + 1) * 320 + c.margin + k], lineBuffer[c.secondOffset + k]) << k;
    }
    if (c.margin > 0) {
      // A narrow line: zeros left and right of it.
      for (int k = c.pixels; k < 320; ++k) ASSERT_EQ(lineBuffer[k], 0) << k;
    }
  }
}

TEST_F(ZoomBlendTest, LevelHundredBlendsPictureColumnsOneToOneWithTheRowAbove) {
  machine_.FillFrame(0);
  effectTime = 100;
  ZoomBlend(100);
  // Last pass: picture row 198 blended with screen row 196, landing on rows 197 and 198.
  const uint8_t* frame = machine_.Frame();
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(lineBuffer[x], (frame[196 * 320 + x] + picture_[198 * 320 + x]) >> 1) << x;
  }
  // With no shift the first line reaches row 1, blended with the untouched row 0.
  machine_.FillFrame(0);
  effectTime = 0;
  ZoomBlend(100);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(frame[320 + x], picture_[x] >> 1) << x;
    ASSERT_EQ(frame[2 * 320 + x], picture_[x] >> 1) << x;
  }
}

TEST_F(ZoomBlendTest, ScreenRowZeroAndTheHiddenBytesPastTheZoomStayUntouched) {
  // Every level and shift the zoom-in and zoom-out phases use.
  for (uint16_t time = 0; time <= 63; ++time) {
    machine_.FillFrame(kUntouched);
    effectTime = time;
    ZoomBlend(static_cast<uint16_t>(2 * time));
    const uint8_t* frame = machine_.Frame();
    for (int x = 0; x < 320; ++x) ASSERT_EQ(frame[x], kUntouched) << time << " " << x;
    for (int o = 64000 + 160; o < 65536; ++o) ASSERT_EQ(frame[o], kUntouched) << time << " " << o;
  }
}

TEST_F(ZoomBlendTest, CopyLineTreatsLargeSourceOffsetsAsZero) {
  for (int k = 0; k < kLineBytes; ++k) lineBuffer[k] = static_cast<uint8_t>(k);
  machine_.FillFrame(0);
  CopyLine(10, 5, 641);
  const uint8_t* frame = machine_.Frame();
  for (int k = 0; k < 320; ++k) ASSERT_EQ(frame[11 * 320 + 5 + k], static_cast<uint8_t>(k)) << k;
  EXPECT_EQ(frame[11 * 320 + 4], 0);
  CopyLine(10, 5, 640);
  EXPECT_EQ(frame[11 * 320 + 5], 0);  // past the line's 640 bytes only zeros
}

}  // namespace
}  // namespace veska
