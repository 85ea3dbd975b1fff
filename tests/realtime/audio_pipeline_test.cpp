#include "host/audio_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A stereo tone, left and right differing, at `rate`.
std::vector<int16_t> Tone(std::size_t frames, uint32_t rate, double hz) {
  std::vector<int16_t> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    out[2 * i] = static_cast<int16_t>(12000 * s);
    out[2 * i + 1] = static_cast<int16_t>(-8000 * s);
  }
  return out;
}

struct Collected {
  std::vector<int16_t> frames;
  host::AudioPipeline::Consumer Consumer() {
    return [this](const int16_t* f, std::size_t n) { frames.insert(frames.end(), f, f + 2 * n); };
  }
};

// The card's output as a capture sees it: small pieces, its rate changing with the voice
// count, silence padded in between; the same sequence for every run.
void Feed(host::AudioPipeline& pipeline) {
  const std::vector<int16_t> at44100 = Tone(30000, 44100, 440);
  const std::vector<int16_t> at19293 = Tone(20000, 19293, 300);
  for (std::size_t at = 0; at < 30000; at += 617) {
    pipeline.Write(at44100.data() + 2 * at, std::min<std::size_t>(617, 30000 - at), 44100);
  }
  for (std::size_t at = 0; at < 20000; at += 1000) {
    pipeline.Write(at19293.data() + 2 * at, 1000, 19293);
  }
  pipeline.WriteSilence(4800);
  pipeline.Write(at44100.data(), 10000, 44100);
  pipeline.Finish();
}

TEST(AudioPipeline, ThreadedAndInlineGiveTheSameFramesInTheSameOrder) {
  Collected threaded;
  Collected inlined;
  {
    host::AudioPipeline pipeline(48000, threaded.Consumer(), /*ownThread=*/true);
    Feed(pipeline);
  }
  {
    host::AudioPipeline pipeline(48000, inlined.Consumer(), /*ownThread=*/false);
    Feed(pipeline);
  }
  EXPECT_EQ(threaded.frames, inlined.frames);
  // Every stretch converted whole: 30000 + 10000 frames at 44100 and 20000 at 19293, plus the
  // silence, each within a few frames of its length at 48000.
  const double expected = 40000.0 * 48000 / 44100 + 20000.0 * 48000 / 19293 + 4800;
  EXPECT_NEAR(static_cast<double>(threaded.frames.size() / 2), expected, 8);
}

TEST(AudioPipeline, OutputAtTheCardsRateIsPassedThroughUntouched) {
  const std::vector<int16_t> tone = Tone(50000, 44100, 1000);
  for (bool ownThread : {true, false}) {
    Collected out;
    host::AudioPipeline pipeline(44100, out.Consumer(), ownThread);
    for (std::size_t at = 0; at < 50000; at += 5000)
      pipeline.Write(tone.data() + 2 * at, 5000, 44100);
    pipeline.WriteSilence(100);
    pipeline.Finish();
    ASSERT_EQ(out.frames.size(), tone.size() + 200) << "ownThread " << ownThread;
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), out.frames.begin()));
    EXPECT_TRUE(
        std::all_of(out.frames.end() - 200, out.frames.end(), [](int16_t s) { return s == 0; }));
  }
}

TEST(AudioPipeline, SilenceFollowsAllOfTheResampledSoundBeforeIt) {
  Collected out;
  host::AudioPipeline pipeline(48000, out.Consumer(), /*ownThread=*/true);
  const std::vector<int16_t> tone = Tone(22050, 22050, 500);
  pipeline.Write(tone.data(), 22050, 22050);
  pipeline.WriteSilence(1000);
  pipeline.Finish();
  const std::size_t frames = out.frames.size() / 2;
  ASSERT_NEAR(static_cast<double>(frames), 48000 + 1000, 4);
  // The tone's last cycle is still there just before the silence, and nothing after it.
  const auto tail = out.frames.begin() + 2 * static_cast<std::ptrdiff_t>(frames - 1000);
  EXPECT_TRUE(std::all_of(tail, out.frames.end(), [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::any_of(tail - 2 * 96, tail, [](int16_t s) { return std::abs(s) > 5000; }));
}

// A consumer's failure (a full disk) comes back to the writer at the next block it hands over,
// so that the run stops at once; the writer never waits for a worker that gave up.
TEST(AudioPipeline, AFailingConsumerStopsTheWriterAndNeverBlocksIt) {
  host::AudioPipeline pipeline(
      48000, [](const int16_t*, std::size_t) { throw std::runtime_error("out.wav: disk full"); },
      /*ownThread=*/true);
  const std::vector<int16_t> tone = Tone(48000, 48000, 440);
  std::string failure;
  int written = 0;
  // Far more than the queue holds.
  for (; written < 40 && failure.empty(); ++written) {
    try {
      pipeline.Write(tone.data(), 48000, 48000);
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
  }
  EXPECT_EQ(failure, "out.wav: disk full");
  EXPECT_LT(written, 40) << "the writer went on after the consumer failed";
  EXPECT_THROW(pipeline.Finish(), std::runtime_error);
}

}  // namespace
