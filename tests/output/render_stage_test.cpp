// The render's output stage (run away from the card, from the DAC input the card hands over)
// gives what the card's own stage gives: the same samples, clip count and DAC peak, across
// changes of the card's rate, muted stretches and any cut of the output into calls.

#include "host/render_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gf1/card.h"

namespace {

using Kind = host::RenderStage::Step::Kind;

// Takes the card's DAC input and runs a RenderStage on it, passing on all it makes.
class StagedCapture : public machine::AudioSink {
 public:
  explicit StagedCapture(const machine::Gf1& card)
      : stage(card.OutputStageNow(), card.OutputRate()) {}

  bool TakesDacInput() const override { return true; }
  void OnAudio(const int16_t*, std::size_t, machine::FrameRate) override {
    ADD_FAILURE() << "card output came as 16-bit frames";
  }
  void OnDacInput(const float* mix, std::size_t frames, machine::FrameRate rate) override {
    if (mix != nullptr) batch_.mix.insert(batch_.mix.end(), mix, mix + 2 * frames);
    Note(mix != nullptr ? Kind::kProcess : Kind::kSilence, frames, 0, rate);
  }
  void OnDacOutput(std::size_t frames, machine::FrameRate rate) override {
    Note(Kind::kTake, frames, frames, {});
    Note(Kind::kEmit, frames, 0, rate);
    Run();
  }
  void Finish() {
    Note(Kind::kMark, 0, 0, {});
    Run();
  }

  host::RenderStage stage;
  std::vector<int16_t> samples;

 private:
  void Note(Kind kind, std::size_t frames, std::size_t keep, machine::FrameRate rate) {
    batch_.steps.push_back(
        {kind, static_cast<uint32_t>(frames), static_cast<uint32_t>(keep), rate});
  }
  void Run() {
    stage.Run(batch_, [this](const int16_t* frames, std::size_t count, double) {
      samples.insert(samples.end(), frames, frames + 2 * count);
    });
    batch_ = {};
  }
  host::RenderStage::Batch batch_;
};

struct Heard {
  std::vector<int16_t> samples;
  uint64_t clips = 0;
  float dacPeak = 0;
};

// Two loud looping voices (their sum clips) through the analog path, with the number of active
// voices (the card's rate) changed three times and the DAC switched off for a while.
Heard Scene(bool staged, machine::Ticks step) {
  gf1test::Card card;
  card.gf1.SetAnalogStage(true);
  StagedCapture capture(card.gf1);
  if (staged) card.gf1.SetSink(&capture);
  card.Reset();
  for (uint32_t a = 0x1000; a < 0x1100; ++a) card.Poke(a, static_cast<uint8_t>(a * 37 % 251));
  for (uint8_t v : {0, 1}) card.StartVoice(v, 0x08, 0x1000, 0x1000, 0x10FF, 0x0C00 + v, 0xFFF0);
  machine::Ticks t = 0;
  auto runTo = [&](machine::Ticks end) {
    while (t < end) card.RunTo(t = std::min(t + step, end));
  };
  runTo(200000);
  card.SetActiveVoices(31);
  runTo(400000);
  card.Reg8(0x4C, 0x05);  // running, DAC off
  runTo(450000);
  card.Reg8(0x4C, 0x07);
  card.SetActiveVoices(19);
  runTo(700000);
  card.SetActiveVoices(13);
  runTo(900000);
  if (!staged) return {card.sink.samples, card.gf1.ClipCount(), card.gf1.DacPeak()};
  card.gf1.SetSink(nullptr);
  capture.Finish();
  return {capture.samples, capture.stage.MarkedClips(), capture.stage.MarkedDacPeak()};
}

TEST(RenderStage, GivesTheCardsOwnOutputClipsAndPeak) {
  const Heard card = Scene(/*staged=*/false, 1500);
  ASSERT_GT(card.samples.size(), 20000u);
  ASSERT_GT(card.clips, 0u);
  for (machine::Ticks step : {1500, 37, 200000}) {
    const Heard staged = Scene(/*staged=*/true, step);
    EXPECT_EQ(staged.samples, card.samples) << "steps of " << step;
    EXPECT_EQ(staged.clips, card.clips) << "steps of " << step;
    EXPECT_EQ(staged.dacPeak, card.dacPeak) << "steps of " << step;
  }
}

}  // namespace
