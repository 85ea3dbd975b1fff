/*
 * Frames pass through the pipeline, whose worker thread hands them to a callback that measures
 * them if asked, counts them and, given a target, writes them.
 */
#include "host/render_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

RenderOutput::RenderOutput(const std::optional<Target>& target, double rateHz, bool measurePeak)
    : measurePeak_(measurePeak),
      pipeline_(
          rateHz, [this](const int16_t* frames, std::size_t count) { Take(frames, count); },
          /*ownThread=*/true) {
  if (target) {
    writer_.emplace(target->descriptor, target->name, target->flac,
                    static_cast<uint32_t>(std::lround(rateHz)));
  }
}

void RenderOutput::Take(const int16_t* frames, std::size_t count) {
  if (measurePeak_) {
    int peak = peak_;
    // Widened to int first, because the magnitude of -32768 is 32768, which int16_t cannot hold.
    for (std::size_t i = 0; i < 2 * count; ++i) peak = std::max(peak, std::abs(int{frames[i]}));
    peak_ = peak;
  }
  frames_ += count;
  if (writer_) writer_->Write(frames, count);
}

uint64_t RenderOutput::Finish() {
  // The pipeline goes first: its last frames still reach the writer through Take.
  pipeline_.Finish();
  if (writer_) writer_->Close();
  return frames_;
}

}  // namespace host
