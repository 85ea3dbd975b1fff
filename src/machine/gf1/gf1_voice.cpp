#include "machine/gf1/gf1_voice.h"

namespace machine::gf1 {

namespace {

uint32_t CeilDiv(uint32_t a, uint32_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

// What the chip does when an advance crossed the loop end (forward) or start (backward).
void Boundary(Voice& v, bool forward) {
  if (v.control & kVoiceIrqEnable) v.control |= kVoiceIrqPending;
  if (v.control & kVoiceLoop) {
    if (v.control & kVoiceBidi) {
      v.position = forward ? v.end - (v.position - v.end) : v.start + (v.start - v.position);
      v.control ^= kVoiceBackward;
    } else {
      v.position = forward ? v.position - (v.end - v.start) : v.position + (v.end - v.start);
    }
    v.position &= kPositionMask;
  } else if (!(v.rampControl & kRampRollover)) {
    v.control |= kVoiceStopped;
    v.position = forward ? v.end : v.start;
  }
}

}  // namespace

uint32_t FramesToPositionEvent(const Voice& v) {
  const uint32_t step = PositionStep(v);
  const uint32_t p = v.position;
  if (!(v.control & kVoiceBackward)) {
    if (p >= v.end) return 1;
    if (step == 0) return kNoEvent;
    // The end lies below 2^29, so the crossing comes before the address could wrap.
    return CeilDiv(v.end - p, step);
  }
  if (p <= v.start) return 1;
  if (step == 0) return kNoEvent;
  // The start is not below 0, so an advance that would go below 0 is this one at the latest.
  return CeilDiv(p - v.start, step);
}

void AdvancePosition(Voice& v, uint32_t frames, bool eventAtEnd) {
  const bool forward = !(v.control & kVoiceBackward);
  const uint32_t delta = frames * PositionStep(v);
  v.position = (forward ? v.position + delta : v.position - delta) & kPositionMask;
  if (!eventAtEnd) return;
  // The address is compared after it wrapped, so a backward voice whose step passes below 0
  // misses its start, as the chip does.
  if (forward ? v.position >= v.end : v.position <= v.start) Boundary(v, forward);
}

void Mix16(const uint8_t* dram, uint32_t pos, uint32_t step, uint32_t frames,
           const float* amplitude, int32_t volume, int32_t volumeStep, float gainLeft,
           float gainRight, float* acc) {
  for (uint32_t j = 0; j < frames; ++j) {
    const uint32_t a = pos >> kFractionBits;
    const int32_t f = static_cast<int32_t>(pos & 511);
    const int32_t s0 = DramWord(dram, a);
    const int32_t s1 = DramWord(dram, a + 1);
    const float s = static_cast<float>(s0 * 512 + (s1 - s0) * f);
    const float amp = amplitude[volume];
    acc[2 * j] += s * (amp * gainLeft);
    acc[2 * j + 1] += s * (amp * gainRight);
    pos += step;
    volume += volumeStep;
  }
}

}  // namespace machine::gf1
