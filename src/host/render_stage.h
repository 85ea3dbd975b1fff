// The card's output stage as veska render runs it: on the writer's thread, away from the
// machine's. The machine's side notes, as a list of steps, what the card hands over (its DAC
// input, block by block, and where it would hand on the output so far) and what the render
// makes of it (the frames it keeps, the fade at the end, when it passes frames on); this side
// carries the steps out in order on the stage, a stretch of its output held back for the fade,
// and the render's output. The stage gets the calls the card would have made, frame for frame,
// so its output is the card's, bit for bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/gf1/gf1_output.h"

namespace host {

class RenderStage {
 public:
  struct Step {
    enum class Kind : uint8_t {
      kProcess,  // `frames` of DAC input (the batch's next) through the stage at `rate`
      kSilence,  // `frames` of muted output from the stage at `rate`
      kTake,     // the stage's next `frames` of output: the first `keep` held, the rest dropped
      kEmit,     // the first `frames` held passed on, at their rate `rate`
      kFade,     // the last `frames` held faded out, the last of them to silence
      kMark,     // the clip count and the DAC's peak noted as they stand
    };
    Kind kind;
    uint32_t frames = 0;
    uint32_t keep = 0;
    machine::FrameRate rate;
  };
  struct Batch {
    std::vector<float> mix;  // the process steps' input one after another, interleaved stereo
    std::vector<Step> steps;
  };
  // Where passed-on frames go: interleaved stereo at a rate in Hz.
  using Output = std::function<void(const int16_t* frames, std::size_t count, double rateHz)>;

  // Goes on from the card's stage as it stands (its analog path, state and counts), which runs
  // at the card's rate.
  RenderStage(const machine::gf1::OutputStage& stage, machine::FrameRate rate);

  void Run(const Batch& batch, const Output& output);

  // As noted by the last mark (0 without one).
  uint64_t MarkedClips() const { return markedClips_; }
  float MarkedDacPeak() const { return markedDacPeak_; }

 private:
  machine::gf1::OutputStage stage_;
  machine::FrameRate stageRate_;
  std::vector<int16_t> made_;  // the stage's output not yet taken
  std::vector<int16_t> held_;  // taken, not yet passed on
  uint64_t markedClips_ = 0;
  float markedDacPeak_ = 0;
};

}  // namespace host
