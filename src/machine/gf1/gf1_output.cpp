#include "machine/gf1/gf1_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESKA_OUTPUT_AVX2 1
#endif

namespace machine::gf1 {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Beyond these a value rounds to something past the 16-bit rails.
constexpr float kTop = 32767.5f;
constexpr float kBottom = -32768.5f;
// Adding and removing 1.5 * 2^23 rounds to an integer in the current (nearest) mode.
constexpr float kRound = 12582912.0f;
}  // namespace

OutputStage::OutputStage(bool useAvx2) {
#if defined(VESKA_OUTPUT_AVX2)
  static const bool able = __builtin_cpu_supports("avx2");
  avx2_ = useAvx2 && able;
#else
  (void)useAvx2;
#endif
  SetRate(44100.0);
}

void OutputStage::SetRate(double rateHz) {
  const double high = std::tan(kPi * kCouplingHz / rateHz);
  highGain_ = static_cast<float>(1.0 / (1.0 + high));
  highKeep_ = static_cast<float>((1.0 - high) / (1.0 + high));
  // A corner at or above half the rate cannot be placed: the low-pass then lets all through.
  const double corner = std::min(kLowPassHz, 0.4999 * rateHz);
  const double low = std::tan(kPi * corner / rateHz);
  lowGain_ = static_cast<float>(low / (1.0 + low));
  lowKeep_ = static_cast<float>((1.0 - low) / (1.0 + low));
}

void OutputStage::SetAnalog(bool on) {
  if (on && !analog_) {
    for (int c = 0; c < 2; ++c) dacOut_[c] = highOut_[c] = lowOut_[c] = 0;
  }
  analog_ = on;
}

namespace {

// The value clamped to the 16-bit range and rounded to an integer (nearest even).
inline float ToSixteenBits(float v) {
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  return (v + kRound) - kRound;
}

inline uint32_t Beyond(float v) {
  return static_cast<uint32_t>(v > kTop) | static_cast<uint32_t>(v < kBottom);
}

#if !defined(__SSE2__)
// Whether the value rounds (to nearest even) to something beyond 16 bits: as Beyond, but the
// top's half rounds up.
inline uint32_t RoundsBeyond(float v) {
  return static_cast<uint32_t>(v >= kTop) | static_cast<uint32_t>(v < kBottom);
}
#endif

#if defined(__SSE2__)
// ToSixteenBits on four lanes, the same operations lane by lane. The constant goes first in
// max and min so that a NaN passes as std::max and std::min pass it.
inline __m128 ToSixteenBits(__m128 v) {
  v = _mm_min_ps(_mm_set1_ps(32767.0f), _mm_max_ps(_mm_set1_ps(-32768.0f), v));
  const __m128 round = _mm_set1_ps(kRound);
  return _mm_sub_ps(_mm_add_ps(v, round), round);
}

// All ones in the lanes whose value lies beyond the rails.
inline __m128i Beyond(__m128 v) {
  return _mm_castps_si128(
      _mm_or_ps(_mm_cmpgt_ps(v, _mm_set1_ps(kTop)), _mm_cmplt_ps(v, _mm_set1_ps(kBottom))));
}

// Whole 16-bit values as floats to 16-bit integers in the low half of each lane,
// sign-extended (so that packing keeps the low 16 bits as the scalar cast does, even for a
// NaN).
inline __m128i ToIntegers(__m128 v) {
  const __m128i i = _mm_cvttps_epi32(v);
  return _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
}

inline __m128 Magnitude(__m128 v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

inline float LaneMax(__m128 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// All ones in the lanes whose integer lies beyond 16 bits.
inline __m128i BeyondIntegers(__m128i v) {
  return _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(32767)),
                      _mm_cmplt_epi32(v, _mm_set1_epi32(-32768)));
}

inline uint32_t LaneTotal(__m128i clips) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clips);
  return 0u - static_cast<uint32_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

}  // namespace

// Keeps a decaying filter from sinking into denormal numbers during long silences.
void OutputStage::Flush() {
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(highOut_[c]) < 1e-15f) highOut_[c] = 0;
    if (std::fabs(lowOut_[c]) < 1e-15f) lowOut_[c] = 0;
  }
}

#if defined(VESKA_OUTPUT_AVX2)

// The analog path four frames at a time, each value's arithmetic that of the frame-by-frame
// code below: the DAC, the coupling's input steps and the conversion back into 16 bits (with
// the clip count) for all four frames in one vector, the filters' feedback frame by frame on
// the left and right values side by side. Returns the frames done (a multiple of four).
__attribute__((target("avx2"))) uint32_t OutputStage::ProcessFoursAvx2(const float* mix,
                                                                       int16_t* out,
                                                                       uint32_t frames) {
  const __m256 top = _mm256_set1_ps(kTop);
  const __m256 bottom = _mm256_set1_ps(kBottom);
  const __m256 most = _mm256_set1_ps(32767.0f);
  const __m256 least = _mm256_set1_ps(-32768.0f);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 steps = _mm256_set1_ps(highGain_);
  const __m128 highKeep = _mm_set1_ps(highKeep_);
  const __m128 lowGain = _mm_set1_ps(lowGain_);
  const __m128 lowKeep = _mm_set1_ps(lowKeep_);
  // The last DAC frame in the top of the vector, the filters' state in the low lanes.
  double lastDac;  // both channels' floats, copied (the array is aligned for floats only)
  std::memcpy(&lastDac, dacOut_, sizeof lastDac);
  __m256 dac = _mm256_castpd_ps(_mm256_set1_pd(lastDac));
  __m128 high = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(highOut_)));
  __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowOut_)));
  __m256i clips = _mm256_setzero_si256();  // -1 per clipped value
  __m256 peak = _mm256_setzero_ps();
  // One frame's feedback: the coupling's output from its input step, then the low-pass's.
  auto filter = [&](__m128 step) {
    const __m128 highNext = _mm_add_ps(step, _mm_mul_ps(highKeep, high));
    low = _mm_add_ps(_mm_mul_ps(lowGain, _mm_add_ps(highNext, high)), _mm_mul_ps(lowKeep, low));
    high = highNext;
    return low;
  };
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m256 m = _mm256_loadu_ps(mix + 2 * i);
    peak = _mm256_max_ps(peak, _mm256_andnot_ps(sign, m));
    // As ToSixteenBits; rounding to nearest gives what adding and removing kRound gives.
    const __m256 d = _mm256_round_ps(_mm256_min_ps(most, _mm256_max_ps(least, m)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // Each frame's predecessor: [last DAC frame, d0, d1, d2].
    const __m256 before = _mm256_castsi256_ps(_mm256_alignr_epi8(
        _mm256_castps_si256(d), _mm256_castps_si256(_mm256_permute2f128_ps(dac, d, 0x21)), 8));
    const __m256 step = _mm256_mul_ps(steps, _mm256_sub_ps(d, before));
    dac = d;
    const __m128 first = _mm256_castps256_ps128(step);
    const __m128 second = _mm256_extractf128_ps(step, 1);
    const __m128 l0 = filter(first);
    const __m128 l1 = filter(_mm_movehl_ps(first, first));
    const __m128 l2 = filter(second);
    const __m128 l3 = filter(_mm_movehl_ps(second, second));
    const __m256i s = _mm256_cvtps_epi32(_mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm_movelh_ps(l0, l1)), _mm_movelh_ps(l2, l3), 1));
    const __m256i beyond =
        _mm256_or_si256(_mm256_castps_si256(_mm256_or_ps(_mm256_cmp_ps(m, top, _CMP_GT_OQ),
                                                         _mm256_cmp_ps(m, bottom, _CMP_LT_OQ))),
                        _mm256_or_si256(_mm256_cmpgt_epi32(s, _mm256_set1_epi32(32767)),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(-32768), s)));
    clips = _mm256_add_epi32(clips, beyond);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                     _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
  }
  const __m128 last = _mm256_extractf128_ps(dac, 1);
  _mm_storeh_pi(reinterpret_cast<__m64*>(dacOut_), last);
  _mm_storel_pi(reinterpret_cast<__m64*>(highOut_), high);
  _mm_storel_pi(reinterpret_cast<__m64*>(lowOut_), low);
  clips_ +=
      LaneTotal(_mm_add_epi32(_mm256_castsi256_si128(clips), _mm256_extracti128_si256(clips, 1)));
  inputPeak_ =
      std::max(inputPeak_,
               LaneMax(_mm_max_ps(_mm256_castps256_ps128(peak), _mm256_extractf128_ps(peak, 1))));
  return i;
}

#endif

#if defined(__SSE2__)

// The DAC takes two frames (four values) at a time. The filters then run with both channels
// side by side in the low two lanes of a vector (the upper two stay 0): each lane does exactly
// the scalar arithmetic, and each filter's feedback is one multiply and one add a frame, which
// is what bounds this loop. Two filtered frames go back into 16 bits together.
void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  __m128i clips = _mm_setzero_si128();  // -1 per clipped value
  __m128 peak = _mm_setzero_ps();
  uint32_t i = 0;
  if (!analog_) {
    for (; i + 2 <= frames; i += 2) {
      const __m128 m = _mm_loadu_ps(mix + 2 * i);
      peak = _mm_max_ps(peak, Magnitude(m));
      clips = _mm_add_epi32(clips, Beyond(m));
      const __m128i s = ToIntegers(ToSixteenBits(m));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(s, s));
    }
    uint32_t rest = 0;
    float restPeak = 0;
    for (uint32_t k = 2 * i; k < 2 * frames; ++k) {
      rest += Beyond(mix[k]);
      restPeak = std::max(restPeak, std::fabs(mix[k]));
      out[k] = static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(mix[k])));
    }
    clips_ += LaneTotal(clips) + rest;
    inputPeak_ = std::max({inputPeak_, LaneMax(peak), restPeak});
    return;
  }
#if defined(VESKA_OUTPUT_AVX2)
  if (avx2_) {
    i = ProcessFoursAvx2(mix, out, frames);
    if (i == frames) {
      Flush();
      return;
    }
  }
#endif
  const __m128 highGain = _mm_set1_ps(highGain_);
  const __m128 highKeep = _mm_set1_ps(highKeep_);
  const __m128 lowGain = _mm_set1_ps(lowGain_);
  const __m128 lowKeep = _mm_set1_ps(lowKeep_);
  const __m128 zero = _mm_setzero_ps();
  // Two floats in and out of the low lanes (the upper lanes load as 0).
  auto pair = [](const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  auto store = [](float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  };
  __m128 dac = pair(dacOut_);
  __m128 high = pair(highOut_);
  __m128 low = pair(lowOut_);
  auto filter = [&](__m128 x) {
    const __m128 highNext =
        _mm_add_ps(_mm_mul_ps(highGain, _mm_sub_ps(x, dac)), _mm_mul_ps(highKeep, high));
    dac = x;
    low = _mm_add_ps(_mm_mul_ps(lowGain, _mm_add_ps(highNext, high)), _mm_mul_ps(lowKeep, low));
    high = highNext;
    return low;
  };
  for (; i + 2 <= frames; i += 2) {
    const __m128 m = _mm_loadu_ps(mix + 2 * i);
    peak = _mm_max_ps(peak, Magnitude(m));
    const __m128 d = ToSixteenBits(m);
    // The coupling's input steps for both frames at once (the frame before each: the last
    // one's DAC value, then the first frame's), then the feedback frame by frame.
    const __m128 steps = _mm_mul_ps(highGain, _mm_sub_ps(d, _mm_movelh_ps(dac, d)));
    const __m128 highFirst = _mm_add_ps(_mm_castsi128_ps(_mm_move_epi64(_mm_castps_si128(steps))),
                                        _mm_mul_ps(highKeep, high));
    const __m128 lowFirst =
        _mm_add_ps(_mm_mul_ps(lowGain, _mm_add_ps(highFirst, high)), _mm_mul_ps(lowKeep, low));
    high = _mm_add_ps(_mm_movehl_ps(zero, steps), _mm_mul_ps(highKeep, highFirst));
    low =
        _mm_add_ps(_mm_mul_ps(lowGain, _mm_add_ps(high, highFirst)), _mm_mul_ps(lowKeep, lowFirst));
    dac = _mm_movehl_ps(zero, d);
    // Back into 16 bits, rounded to nearest as the DAC rounds; the pack saturates. A value
    // counts once, whether the DAC or this held it.
    const __m128i s = _mm_cvtps_epi32(_mm_movelh_ps(lowFirst, low));
    clips = _mm_add_epi32(clips, _mm_or_si128(Beyond(m), BeyondIntegers(s)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(s, s));
  }
  if (i < frames) {
    const __m128 m = pair(mix + 2 * i);
    peak = _mm_max_ps(peak, Magnitude(m));
    const __m128i s = _mm_cvtps_epi32(filter(ToSixteenBits(m)));
    // The upper lanes are 0 here and count nothing.
    clips = _mm_add_epi32(clips, _mm_or_si128(Beyond(m), BeyondIntegers(s)));
    const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(s, s));
    std::memcpy(out + 2 * i, &both, sizeof both);
  }
  store(dacOut_, dac);
  store(highOut_, high);
  store(lowOut_, low);
  clips_ += LaneTotal(clips);
  inputPeak_ = std::max(inputPeak_, LaneMax(peak));
  Flush();
}

#else

void OutputStage::Process(const float* mix, int16_t* out, uint32_t frames) {
  uint32_t clips = 0;
  if (!analog_) {
    for (uint32_t i = 0; i < 2 * frames; ++i) {
      clips += Beyond(mix[i]);
      inputPeak_ = std::max(inputPeak_, std::fabs(mix[i]));
      out[i] = static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(mix[i])));
    }
    clips_ += clips;
    return;
  }
  float dac[2] = {dacOut_[0], dacOut_[1]};
  float high[2] = {highOut_[0], highOut_[1]};
  float low[2] = {lowOut_[0], lowOut_[1]};
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float m = mix[2 * i + c];
      inputPeak_ = std::max(inputPeak_, std::fabs(m));
      const float x = ToSixteenBits(m);
      const float highNext = highGain_ * (x - dac[c]) + highKeep_ * high[c];
      dac[c] = x;
      low[c] = lowGain_ * (highNext + high[c]) + lowKeep_ * low[c];
      high[c] = highNext;
      clips += Beyond(m) | RoundsBeyond(low[c]);
      out[2 * i + c] = static_cast<int16_t>(static_cast<int32_t>(ToSixteenBits(low[c])));
    }
  }
  for (int c = 0; c < 2; ++c) {
    dacOut_[c] = dac[c];
    highOut_[c] = high[c];
    lowOut_[c] = low[c];
  }
  clips_ += clips;
  Flush();
}

#endif

void OutputStage::Silence(int16_t* out, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
  if (!analog_) return;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float highNext = highGain_ * (0.0f - dacOut_[c]) + highKeep_ * highOut_[c];
      dacOut_[c] = 0;
      lowOut_[c] = lowGain_ * (highNext + highOut_[c]) + lowKeep_ * lowOut_[c];
      highOut_[c] = highNext;
    }
  }
  Flush();
}

}  // namespace machine::gf1
