#include "machine/gf1/gf1_voice.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESKA_MIX_AVX2 1
#endif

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

#if defined(VESKA_MIX_AVX2)

bool CanMixWithAvx2() {
  static const bool able = __builtin_cpu_supports("avx2");
  return able;
}

// Lane k of the interpolation holds frame k's s0 in its low half and s1 in its high half, the
// weights likewise, as in simd::Interpolate8; the accumulation multiplies and adds exactly as
// MixConstant8 does (no fused multiply-add: the target enables AVX2 alone).
__attribute__((target("avx2"))) void MixConstant8Avx2(const int8_t* mem, uint32_t pos,
                                                      uint32_t step, uint32_t frames,
                                                      float gainLeft, float gainRight, float* acc) {
  const __m256 gains = _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight,
                                      gainLeft, gainRight);
  __m256i positions =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(pos)),
                       _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
  uint32_t j = 0;
  for (; j + 8 <= frames; j += 8) {
    const __m128i pairs = _mm_unpacklo_epi64(simd::SamplePairs8(mem, pos, step),
                                             simd::SamplePairs8(mem, pos + 4 * step, step));
    const __m256i samples = _mm256_cvtepi8_epi16(pairs);
    const __m256i f = _mm256_and_si256(positions, _mm256_set1_epi32(511));
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(512), f), _mm256_slli_epi32(f, 16));
    const __m256 v = _mm256_cvtepi32_ps(_mm256_madd_epi16(samples, weights));
    // Frames 0..3 and 4..7, each sample twice (left, right).
    const __m256 low = _mm256_unpacklo_ps(v, v);
    const __m256 high = _mm256_unpackhi_ps(v, v);
    const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
    const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
    float* a = acc + 2 * j;
    _mm256_storeu_ps(a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_mul_ps(first, gains)));
    _mm256_storeu_ps(a + 8, _mm256_add_ps(_mm256_loadu_ps(a + 8), _mm256_mul_ps(second, gains)));
    pos += 8 * step;
    positions = _mm256_add_epi32(positions, advance);
  }
  MixConstant8(mem, pos, step, frames - j, gainLeft, gainRight, acc + 2 * j);
}

#else

bool CanMixWithAvx2() {
  return false;
}

void MixConstant8Avx2(const int8_t* mem, uint32_t pos, uint32_t step, uint32_t frames,
                      float gainLeft, float gainRight, float* acc) {
  MixConstant8(mem, pos, step, frames, gainLeft, gainRight, acc);
}

#endif

}  // namespace machine::gf1
