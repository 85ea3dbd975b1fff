#include <gtest/gtest.h>

#include <vector>

#include "bound_machine.h"
#include "player/player_state.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;

class MeltFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { FillStepTable(); }
  void TearDown() override { row = 0; }

  std::vector<uint8_t> Melt(uint8_t songRow, uint8_t lastHidden, uint8_t firstHidden) {
    machine_.FillFrame(0);
    machine_.Frame()[65535] = lastHidden;
    machine_.Frame()[64000] = firstHidden;
    row = songRow;
    MeltFrame();
    return {machine_.Frame(), machine_.Frame() + platform::kFrameMemoryBytes};
  }

  BoundMachine machine_;
};

TEST_F(MeltFrameTest, EachPixelCountsItsNewLeftNeighbour) {
  const std::vector<uint8_t> frame = Melt(1, 0, 0);
  const std::vector<uint8_t> firstPixels(frame.begin(), frame.begin() + 5);
  EXPECT_EQ(firstPixels, (std::vector<uint8_t>{128, 160, 168, 170, 170}));
  // Rows further down subtract their row number before the shift.
  EXPECT_EQ(frame[199 * 320 + 319],
            static_cast<uint8_t>((12800 + frame[199 * 320 + 318] - 199) >> 2));
}

TEST_F(MeltFrameTest, ReadsTheHiddenBytesAtBothEnds) {
  const std::vector<uint8_t> plain = Melt(1, 0, 0);
  // Left of the first pixel: offset 65535. (12800 + 40) / 4 = 3210, low byte 138.
  EXPECT_EQ(Melt(1, 40, 0)[0], 138);
  // Right of the last pixel: offset 64000, read by that pixel only.
  const std::vector<uint8_t> withRight = Melt(1, 0, 80);
  for (int o = 0; o < 63999; ++o) ASSERT_EQ(withRight[o], plain[o]) << o;
  EXPECT_EQ(withRight[63999], static_cast<uint8_t>(plain[63999] + 20));
}

TEST_F(MeltFrameTest, StepFollowsTheSongRow) {
  // Row 10: d = 1280, first pixel 320 -> 64. Row 0 melts like row 1.
  EXPECT_EQ(Melt(10, 0, 0)[0], 64);
  EXPECT_EQ(Melt(0, 0, 0), Melt(1, 0, 0));
}

}  // namespace
}  // namespace veska
