// The volume ramp engine: moves a voice's 12-bit volume towards the ramp's boundaries by a
// whole increment every 1, 8, 64 or 512 frames.
#pragma once
#include <cstdint>

#include "machine/gf1/gf1_voice.h"

namespace machine::gf1 {

inline bool RampRunning(const Voice& v) {
  return (v.rampControl & (kRampStopped | kRampStop)) == 0;
}

inline uint32_t RampIncrement(const Voice& v) {
  return v.rampRate & kRampIncrementMask;
}

// Frames between steps: 1, 8, 64 or 512.
inline uint32_t RampInterval(const Voice& v) {
  return 1u << (3 * (v.rampRate >> kRampIntervalShift));
}

// The volume change per frame within a stretch: the increment for a ramp that steps every frame,
// 0 for slower ramps (whose steps are events of their own).
inline int32_t RampVolumeStep(const Voice& v) {
  if (!RampRunning(v) || RampInterval(v) != 1) return 0;
  const int32_t inc = static_cast<int32_t>(RampIncrement(v));
  return (v.rampControl & kRampDown) ? -inc : inc;
}

// Frames until the step that needs a check: the one that reaches a boundary (every-frame ramps)
// or the next step (slower ramps).
uint32_t FramesToRampEvent(const Voice& v);

// Moves a running ramp on by `frames`; eventAtEnd when that is FramesToRampEvent.
void AdvanceRamp(Voice& v, uint32_t frames, bool eventAtEnd);

}  // namespace machine::gf1
