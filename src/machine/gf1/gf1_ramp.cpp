/*
 * Moves a voice's volume ramp in stretches. FramesToRampEvent gives the frames up to the next
 * event, and AdvanceRamp applies that many or fewer. Boundaries are tested only under eventAtEnd,
 * so a stretch must not run past the event.
 */
#include "machine/gf1/gf1_ramp.h"

#include <algorithm>

namespace machine::gf1 {

namespace {

int32_t Low(const Voice& v) {
  return v.rampStart << 4;
}
int32_t High(const Voice& v) {
  return v.rampEnd << 4;
}

bool Reached(const Voice& v, int32_t volume) {
  return (v.rampControl & kRampDown) ? volume <= Low(v) : volume >= High(v);
}

// The step reached a boundary: stop there, or loop with the overshoot kept.
int32_t Boundary(Voice& v, int32_t volume) {
  if (v.rampControl & kRampIrqEnable) v.rampControl |= kRampIrqPending;
  const bool down = v.rampControl & kRampDown;
  const int32_t lo = Low(v);
  const int32_t hi = High(v);
  if (!(v.rampControl & kRampLoop)) {
    v.rampControl |= kRampStopped;
    return down ? lo : hi;
  }
  if (v.rampControl & kRampBidi) {
    v.rampControl ^= kRampDown;
    // Mirrors the overshoot: rising past hi 0xF00 to 0xF10 gives 0xEF0.
    volume = down ? lo + (lo - volume) : hi - (volume - hi);
  } else {
    volume = down ? hi - (lo - volume) : lo + (volume - hi);
  }
  // An overshoot can exceed the whole range, and start may lie above end, while std::clamp needs
  // ordered bounds.
  return std::clamp(volume, std::min(lo, hi), std::max(lo, hi));
}

}  // namespace

uint32_t FramesToRampEvent(const Voice& v) {
  const uint32_t interval = RampInterval(v);
  if (interval != 1) return interval - v.rampCounter;
  const int32_t volume = v.volume;
  // Past the boundary, the unsigned distance below would wrap.
  if (Reached(v, volume)) return 1;
  const uint32_t inc = RampIncrement(v);
  if (inc == 0) return kNoEvent;
  const uint32_t distance =
      static_cast<uint32_t>((v.rampControl & kRampDown) ? volume - Low(v) : High(v) - volume);
  // Rounds up to the crossing step: distance 100 at increment 30 takes 4 frames, overshooting by
  // 20.
  return distance / inc + (distance % inc != 0 ? 1 : 0);
}

void AdvanceRamp(Voice& v, uint32_t frames, bool eventAtEnd) {
  const uint32_t interval = RampInterval(v);
  const int32_t inc = static_cast<int32_t>(RampIncrement(v));
  const int32_t step = (v.rampControl & kRampDown) ? -inc : inc;
  int32_t volume = v.volume;
  if (interval == 1) {
    volume += step * static_cast<int32_t>(frames);
  } else {
    v.rampCounter = static_cast<uint16_t>(v.rampCounter + frames);
    // Between steps of a slower ramp only the counter moves.
    if (!eventAtEnd) return;
    v.rampCounter = 0;
    volume += step;
  }
  if (eventAtEnd && Reached(v, volume)) volume = Boundary(v, volume);
  v.volume = static_cast<uint16_t>(std::clamp(volume, 0, 0xFFF));
}

}  // namespace machine::gf1
