// The span of the presentation a capture writes: the machine always runs from the beginning,
// and only what falls inside [start, end) of virtual time reaches the files. With video the
// span begins and ends on the display's refreshes, so sound and picture start together: the
// first picture is the first refresh at or after --start, and the sound starts at that
// refresh's moment (to the sample). A span holds exactly the frames and samples that a whole
// capture holds for the same moments.
#pragma once
#include <cstdint>
#include <optional>

#include "host/display_sampler.h"
#include "host/options.h"
#include "machine/ticks.h"

namespace host {

class CaptureSpan {
 public:
  // From --start, --seconds / --end; refresh is the video's rate (none: sound alone).
  CaptureSpan(const DemoOptions& demo, std::optional<Rational> refresh);

  machine::Ticks Start() const { return start_; }
  std::optional<machine::Ticks> End() const { return end_; }
  bool Bounded() const { return end_.has_value(); }

  // Whether the video's refresh k (counted from the beginning) lies in the span.
  bool HoldsRefresh(uint64_t k) const { return k >= firstRefresh_ && k < endRefresh_; }
  // The samples at rateHz (counted from the beginning) that lie in the span: [first, end).
  uint64_t FirstSample(uint32_t rateHz) const;
  uint64_t EndSample(uint32_t rateHz) const;  // UINT64_MAX when unbounded

  // The run may stop once the machine has passed this moment: a tenth of a second past the
  // end, so that the resampler's last outputs inside the span see the sound that follows,
  // as in a whole capture.
  std::optional<machine::Ticks> StopAfter() const;

 private:
  machine::Ticks start_ = 0;
  std::optional<machine::Ticks> end_;
  uint64_t firstRefresh_ = 0;
  uint64_t endRefresh_ = UINT64_MAX;
};

}  // namespace host
