/*
 * Tests the plasma from single pixels up to masked frames, then the picture overlay. Drawing goes
 * straight into the machine's frame memory and depends on two globals, the clock and the picture
 * pointer, so both are set before each call that reads them. A full plasma frame serves as the
 * reference for the masked ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bound_machine.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;

constexpr uint8_t kMarker = 0xA5;

class PlasmaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillWaveTables();
    pictureBuffer = picture_;
    std::fill_n(picture_, kPictureBytes, 0);
  }
  // The buffer belongs to the fixture, so the global pointer must not outlive it.
  void TearDown() override { pictureBuffer = nullptr; }

  // Returns a copy, hidden bytes included, so that later drawing into the same memory leaves it
  // unchanged.
  std::vector<uint8_t> FullPlasma(uint16_t time) {
    machine_.FillFrame(kMarker);
    effectTime = time;
    DrawPlasma();
    return {machine_.Frame(), machine_.Frame() + platform::kFrameMemoryBytes};
  }

  BoundMachine machine_;
  uint8_t picture_[kPictureBytes];
};

TEST_F(PlasmaTest, ColoursFollowTheClock) {
  struct Case {
    uint16_t time;
    int x, y;
    uint8_t colour;
  };
  for (const Case& c : {Case{255, 0, 0, 63}, Case{255, 5, 7, 62}, Case{255, 319, 99, 220},
                        Case{300, 0, 0, 106}, Case{300, 5, 7, 102}, Case{507, 319, 99, 222}}) {
    machine_.FillFrame(0);
    effectTime = c.time;
    PlasmaPixel(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
    // y counts pairs of screen rows, hence 640: (5, 7) lands at 4485, column 5 of row 14.
    EXPECT_EQ(machine_.Frame()[c.y * 640 + c.x], c.colour) << c.time << " " << c.x << "," << c.y;
  }
}

TEST_F(PlasmaTest, PixelBelowRightIsOneMoreAndWraps) {
  machine_.FillFrame(0);
  effectTime = 255;
  PlasmaPixel(33, 2);  // colour 255 at this clock
  const uint8_t* frame = machine_.Frame();
  EXPECT_EQ(frame[2 * 640 + 33], 255);
  EXPECT_EQ(frame[2 * 640 + 33 + 321], 0);
}

TEST_F(PlasmaTest, FullFrameLeavesOddColumnZeroAndWritesHiddenOffset64000) {
  const std::vector<uint8_t> frame = FullPlasma(300);
  for (int y = 0; y < 200; y += 2) {
    // Starts at 1 because a companion lies 321 bytes on: that of column 319 skips the odd row and
    // falls in column 0 two rows down.
    for (int x = 1; x < 320; ++x) {
      ASSERT_EQ(frame[(y + 1) * 320 + x], static_cast<uint8_t>(frame[y * 320 + x - 1] + 1))
          << x << "," << y;
    }
    ASSERT_EQ(frame[(y + 1) * 320], kMarker) << y;
  }
  // The last pixel's companion goes to the first hidden byte; nothing else hidden is touched.
  EXPECT_EQ(frame[64000], static_cast<uint8_t>(frame[198 * 320 + 319] + 1));
  for (int o = 64001; o < 65536; ++o) ASSERT_EQ(frame[o], kMarker) << o;
}

TEST_F(PlasmaTest, MaskUsesThePicturesEvenRows) {
  // Even picture rows set in columns 100..199, odd rows everywhere else: a mask read from the
  // wrong row would show at once.
  for (int y = 0; y < 200; ++y) {
    // Columns 0 and 319 are alike in each row, so a companion spilling from 319 into column 0
    // never shows as a stray pixel.
    for (int x = 0; x < 320; ++x) {
      const bool middle = x >= 100 && x < 200;
      picture_[y * 320 + x] = (middle == (y % 2 == 0)) ? 9 : 0;
    }
  }
  const std::vector<uint8_t> full = FullPlasma(300);
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside);
    machine_.FillFrame(kMarker);
    effectTime = 300;
    DrawMaskedPlasma(inside);
    const uint8_t* frame = machine_.Frame();
    auto drawn = [&](int x, int evenRow) { return (picture_[evenRow * 320 + x] != 0) == inside; };
    for (int y = 0; y < 200; y += 2) {
      for (int x = 0; x < 320; ++x) {
        const int even = y * 320 + x;
        ASSERT_EQ(frame[even], drawn(x, y) ? full[even] : kMarker) << x << "," << y;
        const int odd = even + 320;
        // An odd row's pixel follows the mask of the pixel above and to its left: with inside
        // true, column 100 stays marker and column 200 is drawn.
        const bool oddDrawn = x > 0 && drawn(x - 1, y);
        ASSERT_EQ(frame[odd], oddDrawn ? full[odd] : kMarker) << x << "," << y + 1;
      }
    }
  }
}

TEST_F(PlasmaTest, OverlayCopiesAllButColourZero) {
  // The cast makes more zeros than the multiples of 7, such as offset 256, so the check below
  // reads picture_ itself.
  for (int o = 0; o < kPictureBytes; ++o) picture_[o] = static_cast<uint8_t>(o % 7 == 0 ? 0 : o);
  machine_.FillFrame(kMarker);
  OverlayPicture();
  const uint8_t* frame = machine_.Frame();
  for (int o = 0; o < kPictureBytes; ++o) {
    ASSERT_EQ(frame[o], picture_[o] != 0 ? picture_[o] : kMarker) << o;
  }
  for (int o = kPictureBytes; o < 65536; ++o) ASSERT_EQ(frame[o], kMarker) << o;
}

}  // namespace
}  // namespace veska
