// The output stage on its own: how the frames are split into calls changes nothing, down to the
// last bit and the clip count, with the analog path on or off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "machine/gf1/gf1_output.h"

namespace {

using machine::gf1::OutputStage;

TEST(Gf1OutputStage, SplittingTheFramesChangesNothing) {
  constexpr uint32_t kFrames = 1000;
  // Loud enough to clip now and then, with a DC offset for the coupling to remove.
  std::vector<float> mix(2 * kFrames);
  uint32_t x = 777;
  for (float& s : mix) {
    x = x * 1103515245 + 12345;
    s = 9000.0f + static_cast<float>(static_cast<int32_t>(x) >> 16);
  }
  for (const bool analog : {true, false}) {
    SCOPED_TRACE(analog ? "analog" : "bare");
    OutputStage whole;
    whole.SetRate(617400.0 / 14);
    whole.SetAnalog(analog);
    std::vector<int16_t> expected(2 * kFrames);
    whole.Process(mix.data(), expected.data(), kFrames);
    ASSERT_GT(whole.Clips(), 0u);

    OutputStage pieces;
    pieces.SetRate(617400.0 / 14);
    pieces.SetAnalog(analog);
    std::vector<int16_t> got(2 * kFrames);
    // Odd and even lengths, single frames among them.
    const uint32_t lengths[] = {1, 2, 3, 1, 44, 45, 7, 256, 1, 19};
    uint32_t done = 0;
    for (uint32_t i = 0; done < kFrames; ++i) {
      const uint32_t n = std::min(lengths[i % std::size(lengths)], kFrames - done);
      pieces.Process(mix.data() + 2 * done, got.data() + 2 * done, n);
      done += n;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(pieces.Clips(), whole.Clips());
  }
}

}  // namespace
