/*
 * Replays a batch's steps in order through two queues of interleaved samples. Processing and
 * silence append the stage's output to the first; a take moves frames from its front to the
 * second, whose front is later emitted. Both queues outlive a batch, so a later one can take or
 * emit what an earlier one left.
 */
#include "host/render_stage.h"

#include <algorithm>

namespace host {

RenderStage::RenderStage(const machine::gf1::OutputStage& stage, machine::FrameRate rate)
    : stage_(stage), stageRate_(rate) {}

void RenderStage::Run(const Batch& batch, const Output& output) {
  const float* mix = batch.mix.data();
  for (const Step& step : batch.steps) {
    switch (step.kind) {
      case Step::Kind::kProcess:
      case Step::Kind::kSilence: {
        // As the card sets its own stage's rate, which always follows its output rate.
        if (step.rate != stageRate_) {
          stage_.SetRate(step.rate.Hz());
          stageRate_ = step.rate;
        }
        const std::size_t at = made_.size();
        made_.resize(at + 2 * std::size_t{step.frames});
        if (step.kind == Step::Kind::kProcess) {
          stage_.Process(mix, made_.data() + at, step.frames);
          mix += 2 * std::size_t{step.frames};
        } else {
          stage_.Silence(made_.data() + at, step.frames);
        }
        break;
      }
      case Step::Kind::kTake: {
        // Counts are in frames, two samples each: with frames 100 and keep 60, 120 samples are
        // copied to held_ and 200 leave made_. keep must not exceed frames, nor frames what made_
        // holds.
        const auto taken = made_.begin() + 2 * std::ptrdiff_t{step.frames};
        held_.insert(held_.end(), made_.begin(), made_.begin() + 2 * std::ptrdiff_t{step.keep});
        made_.erase(made_.begin(), taken);
        break;
      }
      case Step::Kind::kEmit:
        output(held_.data(), step.frames, step.rate.Hz());
        held_.erase(held_.begin(), held_.begin() + 2 * std::ptrdiff_t{step.frames});
        break;
      case Step::Kind::kFade: {
        const std::size_t frames = held_.size() / 2;
        const std::size_t fade = step.frames;
        // A step of 4 frames gives the gains 0.75, 0.5, 0.25 and 0; held_ must contain at least
        // that many frames.
        for (std::size_t i = 0; i < fade; ++i) {
          const double gain = static_cast<double>(fade - 1 - i) / static_cast<double>(fade);
          for (std::size_t c = 0; c < 2; ++c) {
            int16_t& sample = held_[(frames - fade + i) * 2 + c];
            sample = static_cast<int16_t>(sample * gain);
          }
        }
        break;
      }
      case Step::Kind::kMark:
        markedClips_ = stage_.Clips();
        markedDacPeak_ = stage_.InputPeak();
        break;
    }
  }
}

}  // namespace host
