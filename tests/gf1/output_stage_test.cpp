// The output stage on its own: how the frames are split into calls changes nothing, down to the
// last bit and the clip count, with the analog path on or off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "machine/gf1/gf1_output.h"

namespace {

using machine::gf1::OutputStage;

TEST(Gf1OutputStage, SplittingTheFramesChangesNothing) {
  constexpr uint32_t kFrames = 1000;
  // A muted stretch (the filters run on behind the mute), starting and ending within a group
  // of four frames.
  constexpr uint32_t kMutedFrom = 601;
  constexpr uint32_t kMutedTo = 750;
  // Loud enough to clip now and then, with a DC offset for the coupling to remove.
  std::vector<float> mix(2 * kFrames);
  uint32_t x = 777;
  for (float& s : mix) {
    x = x * 1103515245 + 12345;
    s = 9000.0f + static_cast<float>(static_cast<int32_t>(x) >> 16);
  }
  // Frames [from, from + n) of the stream, muted or not as the stream is there.
  auto run = [&](OutputStage& stage, std::vector<int16_t>& out, uint32_t from, uint32_t n) {
    const bool muted = from >= kMutedFrom && from < kMutedTo;
    n = std::min(n, muted ? kMutedTo - from : from < kMutedFrom ? kMutedFrom - from : n);
    if (muted) {
      stage.Silence(out.data() + 2 * from, n);
    } else {
      stage.Process(mix.data() + 2 * from, out.data() + 2 * from, n);
    }
    return n;
  };
  for (const bool analog : {true, false}) {
    SCOPED_TRACE(analog ? "analog" : "bare");
    OutputStage whole;
    whole.SetRate(617400.0 / 14);
    whole.SetAnalog(analog);
    std::vector<int16_t> expected(2 * kFrames);
    for (uint32_t done = 0; done < kFrames;) done += run(whole, expected, done, kFrames - done);
    ASSERT_GT(whole.Clips(), 0u);

    // With the AVX2 code (where the processor has it) and without: the same bits.
    for (const bool avx2 : {true, false}) {
      SCOPED_TRACE(avx2 ? "avx2" : "sse2");
      OutputStage pieces(avx2);
      pieces.SetRate(617400.0 / 14);
      pieces.SetAnalog(analog);
      std::vector<int16_t> got(2 * kFrames);
      // Odd and even lengths, single frames among them.
      const uint32_t lengths[] = {1, 2, 3, 1, 44, 45, 7, 256, 1, 19};
      uint32_t done = 0;
      for (uint32_t i = 0; done < kFrames; ++i) {
        done += run(pieces, got, done, std::min(lengths[i % std::size(lengths)], kFrames - done));
      }
      EXPECT_EQ(got, expected);
      EXPECT_EQ(pieces.Clips(), whole.Clips());
    }
  }
}

// The DAC clips the mix; the analog path filters what the DAC gives out. So a mix beyond the
// rails comes out of the analog path exactly as the clipped values would.
TEST(Gf1OutputStage, AnalogPathFiltersTheClippedDacOutput) {
  constexpr uint32_t kFrames = 4410;
  const double rate = 617400.0 / 14;
  // A 1 kHz square at 1.5 times full scale, left and right in opposite phase.
  std::vector<float> mix(2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    const float v = std::fmod(i * 1000.0 / rate, 1.0) < 0.5 ? 49151.0f : -49152.0f;
    mix[2 * i] = v;
    mix[2 * i + 1] = -v;
  }
  OutputStage bare;
  bare.SetAnalog(false);
  std::vector<int16_t> dac(2 * kFrames);
  bare.Process(mix.data(), dac.data(), kFrames);
  EXPECT_EQ(bare.Clips(), 2u * kFrames);
  const std::vector<float> clipped(dac.begin(), dac.end());

  OutputStage fromMix, fromDac;
  for (OutputStage* stage : {&fromMix, &fromDac}) stage->SetRate(rate);
  std::vector<int16_t> a(2 * kFrames), b(2 * kFrames);
  fromMix.Process(mix.data(), a.data(), kFrames);
  fromDac.Process(clipped.data(), b.data(), kFrames);
  EXPECT_EQ(a, b);
  // Every value was held by the DAC, and counts once even where the coupling's overshoot at
  // each edge meets the rails again on the way back into 16 bits.
  EXPECT_EQ(fromMix.Clips(), 2u * kFrames);
}

// Level of a steady sine through the analog path, in dB against its level in.
double ResponseDb(double rate, double hz) {
  OutputStage stage;
  stage.SetRate(rate);
  const auto frames = static_cast<uint32_t>(rate * (hz < 100 ? 4.0 : 0.5));
  const uint32_t settled = frames / 2;
  std::vector<float> mix(2 * frames);
  constexpr double kAmplitude = 16000;
  for (uint32_t i = 0; i < frames; ++i) {
    mix[2 * i] = mix[2 * i + 1] =
        static_cast<float>(kAmplitude * std::sin(2 * 3.14159265358979 * hz * i / rate));
  }
  std::vector<int16_t> out(2 * frames);
  stage.Process(mix.data(), out.data(), frames);
  double in = 0, got = 0;
  for (uint32_t i = settled; i < frames; ++i) {
    in += double{mix[2 * i]} * mix[2 * i];
    got += static_cast<double>(out[2 * i]) * out[2 * i];
  }
  return 10 * std::log10(got / in);
}

// A first-order low-pass with its corner at 8 kHz and the coupling's at 5 Hz, at the card's
// rates from 14 to 32 voices: -3 dB at each corner, flat between.
TEST(Gf1OutputStage, AnalogCornersLieWhereTheCardsAreAtEveryRate) {
  struct Case {
    double hz;
    double db;
    double within;
  };
  const Case cases[] = {
      {8000, -3.01, 0.03}, {5, -3.01, 0.05}, {1000, -0.04, 0.04}, {100, 0.0, 0.02}};
  for (const unsigned voices : {14u, 16u, 20u, 32u}) {
    for (const Case& c : cases) {
      EXPECT_NEAR(ResponseDb(617400.0 / voices, c.hz), c.db, c.within)
          << c.hz << " Hz at " << voices << " voices";
    }
  }
}

}  // namespace
